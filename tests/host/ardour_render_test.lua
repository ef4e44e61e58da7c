-- Drives Ardour 7 headless (luasession, Dummy backend) for ardour_render_test.sh.
-- FERRIN_ARDOUR_STEP = "record": creates the session with one stereo track and records a take of
--                       FERRIN_ARDOUR_SECONDS seconds (its files are then replaced by the voice).
-- FERRIN_ARDOUR_STEP = "render": loads the session and exports the take three times: without the
--                       plug-in ("dry"), with the plug-in in its default state ("default") and with
--                       the parameters of FERRIN_ARDOUR_PARAMS set ("changed").
-- FERRIN_ARDOUR_PARAMS: "Name=fraction;Name=fraction", the fraction of each parameter's range.
-- Ardour's exit status is not reliable, so every step ends by printing "FERRIN-STEP-OK".

local step = os.getenv ("FERRIN_ARDOUR_STEP")
local folder = os.getenv ("FERRIN_ARDOUR_SESSION_DIR")
local name = os.getenv ("FERRIN_ARDOUR_SESSION_NAME")
local outFolder = os.getenv ("FERRIN_ARDOUR_OUT_DIR")
local pluginName = os.getenv ("FERRIN_ARDOUR_PLUGIN")
-- FERRIN_ARDOUR_PLUGIN_TYPE: "VST3" (the default) or "LV2", for a control plug-in of another kind.
local pluginType = os.getenv ("FERRIN_ARDOUR_PLUGIN_TYPE") == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local presetId = os.getenv ("FERRIN_ARDOUR_PRESET_ID")
local trackName = "Voice"

assert (step and folder and name, "FERRIN_ARDOUR_STEP, _SESSION_DIR and _SESSION_NAME are needed")
assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no Dummy backend")

local function recordTake ()
	local seconds = tonumber (os.getenv ("FERRIN_ARDOUR_SECONDS") or "3")
	local session = create_session (folder, name, 48000)
	assert (session, "could not create the session")

	local tracks = session:new_audio_track (2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()
	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	session:maybe_enable_record (false)
	session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000))
	session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)

	local waited = 0
	while session:transport_rolling () and waited < 100 do
		ARDOUR.LuaAPI.usleep (100000)
		waited = waited + 1
	end
	ARDOUR.LuaAPI.usleep (500000)

	local regions = 0
	for r in track:playlist ():region_list ():iter () do
		regions = regions + 1
		print ("FERRIN-TAKE " .. r:length ():samples ())
	end
	assert (regions == 1, "expected one recorded region, got " .. regions)

	session:save_state ("", false, false, false, false, false)
	close_session ()
end

local function findParameter (plugin, label)
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_label (i) == label then
			return i
		end
	end
	return nil
end

local function renderTakes ()
	assert (outFolder and pluginName and presetId, "FERRIN_ARDOUR_OUT_DIR, _PLUGIN and _PRESET_ID are needed")
	local session = load_session (folder, name)
	assert (session, "could not load the session")

	local track = session:route_by_name (trackName):to_track ()
	assert (not track:isnil (), "no track")
	local length = 0
	for r in track:playlist ():region_list ():iter () do
		length = r:length ():samples ()
	end
	assert (length > 0, "the take is empty")

	local function render (fileName)
		local export = session:simple_export ()
		export:set_name (fileName)
		export:set_folder (outFolder)
		export:set_range (0, length)
		assert (export:set_preset (presetId), "the export preset is missing")
		assert (export:run_export (), "export of " .. fileName .. " failed")
		print ("FERRIN-RENDERED " .. fileName)
	end

	render ("dry")

	local processor = ARDOUR.LuaAPI.new_plugin (session, pluginName, pluginType, "")
	assert (not processor:isnil (), "Ardour cannot instantiate " .. pluginName)
	assert (track:add_processor_by_index (processor, 0, nil, true) == 0, "the plug-in could not be inserted")
	local insert = processor:to_insert ()
	local plugin = insert:plugin (0)
	print ("FERRIN-PARAMETERS " .. plugin:parameter_count ())
	local hasLatency, latency = pcall (function () return insert:signal_latency () end)
	if hasLatency then
		print ("FERRIN-LATENCY " .. tostring (latency))
	end

	render ("default")

	for assignment in string.gmatch (os.getenv ("FERRIN_ARDOUR_PARAMS") or "", "[^;]+") do
		local label, fraction = string.match (assignment, "^(.-)=([%d%.%-]+)$")
		assert (label, "bad parameter assignment " .. assignment)
		local index = findParameter (plugin, label)
		assert (index, "no parameter named " .. label)
		local descriptor = ARDOUR.ParameterDescriptor ()
		local _, t = plugin:get_parameter_descriptor (index, descriptor)
		local lower, upper = t[2].lower, t[2].upper
		local value = lower + tonumber (fraction) * (upper - lower)
		assert (ARDOUR.LuaAPI.set_plugin_insert_param (insert, index, value), "could not set " .. label)
		print ("FERRIN-SET " .. label .. " = " .. value .. " in [" .. lower .. ", " .. upper .. "]")
	end

	hasLatency, latency = pcall (function () return insert:signal_latency () end)
	if hasLatency then
		print ("FERRIN-LATENCY-CHANGED " .. tostring (latency))
	end

	render ("changed")

	-- FERRIN_ARDOUR_SETTLED = "1": once more after a pause, when every latency change has reached Ardour.
	if os.getenv ("FERRIN_ARDOUR_SETTLED") == "1" then
		ARDOUR.LuaAPI.usleep (1000000)
		hasLatency, latency = pcall (function () return insert:signal_latency () end)
		if hasLatency then
			print ("FERRIN-LATENCY-SETTLED " .. tostring (latency))
		end
		render ("settled")
	end

	close_session ()
end

if step == "record" then
	recordTake ()
elseif step == "render" then
	renderTakes ()
else
	error ("unknown step " .. step)
end

print ("FERRIN-STEP-OK")
