# The start-up that the standalone program's tests share; sourced by each of them with its own
# arguments, after it has set:
#   testName  what its messages start with
#   program   the standalone program
#   work      its work folder, made afresh, with a HOME of its own in <work>/home
#   tools     the commands it needs besides xvfb-run
#   folders   further folders it writes into (may be empty)
#   screen    the virtual screen's size, e.g. 1600x1000
#   limit     seconds the whole run may take
# Outside an X server the script is run again inside a fresh Xvfb (xvfb-run -a takes a display
# number from 99 up, which no desktop uses), with HOME in the work folder, and its exit status is
# the run's. The server never resets: by default it does whenever its last client leaves, and a
# client that connects meanwhile (the window manager after a probe) is turned away.
# Inside, the script goes on after the `source` line.

fail() { echo "$testName: $*" >&2; exit 1; }

if [ "${FERRIN_STANDALONE_INNER:-}" != 1 ]; then
    for tool in xvfb-run "${tools[@]}"; do
        command -v "$tool" > /dev/null || fail "$tool is not installed"
    done
    [ -x "$program" ] || fail "no program at $program"
    rm -rf "$work"
    mkdir -p "$work/home" "${folders[@]}" || fail "cannot create $work"
    FERRIN_STANDALONE_INNER=1 HOME="$work/home" exec timeout -k 5 "$limit" \
        xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp -noreset" bash "$0" "$@"
fi

# Starts a window manager (the command given) in the background as $wm, and waits until it has
# taken the screen: windows mapped before that are not managed.
start_window_manager() {
    local attempt
    for attempt in 1 2 3; do
        "$@" >> "$work/wm.log" 2>&1 &
        wm=$!
        for _ in $(seq 1 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && return 0
            kill -0 "$wm" 2> /dev/null || break
            sleep 0.1
        done
        kill -0 "$wm" 2> /dev/null && fail "the window manager did not take the screen"
        echo "$testName: the window manager ended at start (attempt $attempt)" >&2
    done
    cat "$work/wm.log" >&2
    fail "the window manager would not start"
}

# Waits for the program with process id $1 to show its window, at most 60 s (a busy machine starts
# it slowly), and puts the window's id into $window. $2 is the program's log, shown if it ends.
wait_for_window() {
    local pid=$1 log=$2
    window=""
    for _ in $(seq 1 600); do
        window=$(xdotool search --onlyvisible --pid "$pid" --name "VEK-FERRIN" 2> /dev/null | tail -n 1)
        [ -n "$window" ] && return 0
        kill -0 "$pid" 2> /dev/null || { cat "$log"; fail "the program ended before it showed its window"; }
        sleep 0.1
    done
    fail "no window appeared"
}
