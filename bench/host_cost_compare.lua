-- Drives Ardour 7 headless (ardour7-lua, Dummy backend) for host_cost_compare.sh.
-- One session at 48 kHz with 256-sample cycles; one stereo track per configuration, each with
-- HOSTCOST_INSTANCES instances in series, all fed by the backend's pink-noise inputs through input
-- monitoring. Rounds play the configurations one after another (A B C ... A B C ...): only the
-- plug-ins being measured are active, its plug-ins' statistics are cleared after a warm-up, and after
-- HOSTCOST_SECONDS Ardour's own average cost per cycle of every instance is read.
-- Prints "HOSTCOST <round> <configuration> <mean us per instance per cycle>" lines, then
-- "HOSTCOST-DONE".

local sessionDir = assert (os.getenv ("HOSTCOST_SESSION_DIR"), "HOSTCOST_SESSION_DIR is needed")
local ourName = os.getenv ("HOSTCOST_PLUGIN") or "VEK-FERRIN"
local instances = tonumber (os.getenv ("HOSTCOST_INSTANCES") or "8")
local rounds = tonumber (os.getenv ("HOSTCOST_ROUNDS") or "16")
local seconds = tonumber (os.getenv ("HOSTCOST_SECONDS") or "3")
local warmup = tonumber (os.getenv ("HOSTCOST_WARMUP") or "1.5")
local only = os.getenv ("HOSTCOST_ONLY") or ""
local peerUri = "http://lsp-plug.in/plugins/lv2/para_equalizer_x32_stereo"

local bands = 24
local function bandFrequency (i) return 60.0 * (12000.0 / 60.0) ^ (i / (bands - 1)) end
local function bandGain (i) return (i % 2 == 0) and 3.0 or -3.0 end

-- Values are set as fractions of each parameter's range for the VST3 (Ardour's VST3 parameters run
-- 0 .. 1) and as plain port values for the LV2 peer.
local function fraction (label, value) return { label = label, value = value, fraction = true } end
local function plain (label, value) return { label = label, value = value, fraction = false } end

local function logFraction (x, lo, hi) return math.log (x / lo) / math.log (hi / lo) end

local function ourBells (dynamic)
	local list = {}
	for i = 0, bands - 1 do
		local band = "Band " .. (i + 1) .. " "
		table.insert (list, fraction (band .. "On", 1))
		table.insert (list, fraction (band .. "Type", 0))                                     -- Bell
		table.insert (list, fraction (band .. "Freq", logFraction (bandFrequency (i), 20, 20000)))
		table.insert (list, fraction (band .. "Gain", (bandGain (i) + 18) / 36))
		table.insert (list, fraction (band .. "Q", logFraction (1.0, 0.1, 18)))
		if dynamic then
			table.insert (list, fraction (band .. "Dynamic", 1))
			table.insert (list, fraction (band .. "Auto Threshold", 0))
			table.insert (list, fraction (band .. "Threshold", (-40 + 60) / 60))
			table.insert (list, fraction (band .. "Range", (-6 + 18) / 36))
		end
	end
	return list
end

local function linearPhase (resolution)
	local list = ourBells (false)
	table.insert (list, fraction ("Phase Mode", 1))
	table.insert (list, fraction ("Linear Phase Resolution", resolution / 3))
	return list
end

local function peerBells ()
	local list = { plain ("Equalizer mode", 0), plain ("FFT analysis", 0) }   -- IIR, analyser off
	for i = 0, bands - 1 do
		table.insert (list, plain ("Filter type " .. i, 1))                                     -- Bell
		table.insert (list, plain ("Frequency " .. i, bandFrequency (i)))
		table.insert (list, plain ("Gain " .. i, 10 ^ (bandGain (i) / 20)))
		table.insert (list, plain ("Quality factor " .. i, 1.0))
	end
	return list
end

local configurations = {
	{ key = "peer",    title = "LSP Parametric Equalizer x32 Stereo, IIR, 24 bells", lv2 = true, params = peerBells () },
	{ key = "static",  title = "VEK-FERRIN zero latency, 24 bells", params = ourBells (false) },
	{ key = "dynamic", title = "VEK-FERRIN zero latency, 24 dynamic bells", params = ourBells (true) },
	{ key = "lpHigh",  title = "VEK-FERRIN linear phase High", params = linearPhase (2) },
	{ key = "lpMax",   title = "VEK-FERRIN linear phase Max", params = linearPhase (3) },
}

if only ~= "" then
	local kept = {}
	for _, c in ipairs (configurations) do
		if string.find ("," .. only .. ",", "," .. c.key .. ",", 1, true) then table.insert (kept, c) end
	end
	configurations = kept
end

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no Dummy backend")
assert (AudioEngine:set_device_name ("Pink Noise") == 0, "the Dummy backend has no pink-noise input")
assert (AudioEngine:set_buffer_size (256) == 0, "cannot set 256-sample cycles")

local session = create_session (sessionDir, "hostcost", 48000)
assert (session, "could not create the session")
print ("HOSTCOST-ENGINE " .. session:nominal_sample_rate () .. " Hz, " .. session:get_block_size () .. " samples per cycle")

-- Ardour sets the n-th control parameter; its label belongs to the port number that one maps to.
local function parameterIndex (plugin)
	local byLabel = {}
	for n = 0, plugin:parameter_count () - 1 do
		local port, t = plugin:nth_parameter (n, false)
		if t[2] then
			byLabel[plugin:parameter_label (port)] = { n = n, port = port }
		end
	end
	return byLabel
end

local function applyParameters (insert, params)
	local plugin = insert:plugin (0)
	local byLabel = parameterIndex (plugin)
	for _, p in ipairs (params) do
		local found = assert (byLabel[p.label], "no parameter named " .. p.label)
		local value = p.value
		if p.fraction then
			local descriptor = ARDOUR.ParameterDescriptor ()
			local _, t = plugin:get_parameter_descriptor (found.port, descriptor)
			value = t[2].lower + p.value * (t[2].upper - t[2].lower)
		end
		assert (ARDOUR.LuaAPI.set_plugin_insert_param (insert, found.n, value), "could not set " .. p.label)
		p.n, p.plainValue = found.n, value
	end
end

-- Every value read back, once Ardour has handed them to the plug-ins.
local function countWrongValues (insert, params)
	local wrong = 0
	for _, p in ipairs (params) do
		local got = ARDOUR.LuaAPI.get_plugin_insert_param (insert, p.n, false)
		if math.abs (got - p.plainValue) > 1.0e-3 * math.max (1.0, math.abs (p.plainValue)) then
			wrong = wrong + 1
			if wrong <= 3 then print ("HOSTCOST-WRONG " .. p.label .. " set " .. p.plainValue .. " read " .. got) end
		end
	end
	return wrong
end

for _, c in ipairs (configurations) do
	local tracks = session:new_audio_track (2, 2, nil, 1, c.key, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	c.track = tracks:front ()
	c.track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	c.inserts = {}
	for i = 1, instances do
		local processor
		if c.lv2 then
			processor = ARDOUR.LuaAPI.new_plugin (session, peerUri, ARDOUR.PluginType.LV2, "")
		else
			processor = ARDOUR.LuaAPI.new_plugin (session, ourName, ARDOUR.PluginType.VST3, "")
		end
		assert (not processor:isnil (), "Ardour cannot instantiate the plug-in of " .. c.key)
		assert (c.track:add_processor_by_index (processor, i - 1, nil, true) == 0, "could not insert into " .. c.key)
		local insert = processor:to_insert ()
		applyParameters (insert, c.params)
		table.insert (c.inserts, insert)
	end
end

-- Only the configuration being measured runs: the others' plug-ins are deactivated (Ardour then
-- skips them; deactivating whole tracks from a script crashes Ardour 7.3).
local function setRunning (c, running)
	for _, insert in ipairs (c.inserts) do
		if running then insert:activate () else insert:deactivate () end
	end
end

for _, c in ipairs (configurations) do setRunning (c, false) end

ARDOUR.LuaAPI.usleep (500000)

for _, c in ipairs (configurations) do
	local wrong = 0
	for _, insert in ipairs (c.inserts) do wrong = wrong + countWrongValues (insert, c.params) end
	print ("HOSTCOST-CONFIG " .. c.key .. " " .. #c.inserts .. " instances, " .. #c.params .. " values each, "
	       .. wrong .. " read back wrong: " .. c.title)
end

for round = 1, rounds do
	for _, c in ipairs (configurations) do
		setRunning (c, true)
		ARDOUR.LuaAPI.usleep (math.floor (warmup * 1000000))
		if round == 1 and not c.lv2 then
			print ("HOSTCOST-LATENCY " .. c.key .. " " .. tostring (c.inserts[1]:signal_latency ()))
		end
		for _, insert in ipairs (c.inserts) do insert:clear_stats () end
		ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000))

		local total, counted = 0, 0
		for _, insert in ipairs (c.inserts) do
			local ok, stats = insert:get_stats (0, 0, 0, 0)
			if ok then
				total = total + stats[3]
				counted = counted + 1
			end
		end
		setRunning (c, false)
		if counted > 0 then
			print (string.format ("HOSTCOST %d %s %.3f", round, c.key, total / counted))
		end
	end
end

print ("HOSTCOST-DONE")
close_session ()
