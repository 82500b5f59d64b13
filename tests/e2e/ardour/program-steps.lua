-- Makes a session with the instrument on a MIDI track, or opens a saved one, and does with the
-- instrument's sounds what a musician does in the plug-in window: chooses one from Ardour's preset
-- list, turns knobs, automates one; runs the engine, so that all of it reaches the plug-in, and
-- saves. Arguments, NAME=VALUE:
--
--   session=DIR name=SNAPSHOT format=lv2|vst3 buffer=SAMPLES save=SNAPSHOT
--   plugin=URI-OR-NAME               make a new session SNAPSHOT with the plug-in (else open it)
--   do=preset:LABEL ...              the steps, in this order: choose the preset LABEL,
--   do=set:LABEL:VALUE ...           turn a parameter (Ardour's label, the instrument's units),
--   do=ramp:LABEL:FROM:TO:SECONDS    automate it from FROM at 0 s to TO at SECONDS, played back
--
-- Prints the preset Ardour remembers for the plug-in as the session opens ("opened-preset ...",
-- see print_preset), then, once the steps have reached the plug-in, what Ardour shows: "control
-- ..." lines (see common.lua) and "preset ..."; and "saved" when done.

local common = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local check = common.check

local args = common.parse_arguments (arg)
local format = common.one (args, "format")

-- "WHAT yes LABEL" for the preset Ardour names as the plug-in's last one, "WHAT no" for none.
local function print_preset (what, plugin)
	local last = plugin:last_preset ()
	if last.valid then
		print (string.format ("%s yes %s", what, last.label))
	else
		print (string.format ("%s no", what))
	end
end

common.prepare_engine (tonumber (common.one (args, "buffer")))

local track
if args.plugin then
	local session = create_session (common.one (args, "session"), common.one (args, "name"), common.sample_rate)
	check (session ~= nil, "Ardour could not create the session")
	local info = ARDOUR.LuaAPI.new_plugin_info (common.one (args, "plugin"), common.plugin_type (format))
	check (not info:isnil (), "Ardour does not know the %s plug-in %s", format, common.one (args, "plugin"))
	local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
	                                       ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1,
	                                       common.track_name, ARDOUR.PresentationInfo.max_order,
	                                       ARDOUR.TrackMode.Normal, true)
	check (tracks:size () == 1, "Ardour made no MIDI track")
	track = tracks:front ():to_track ()
else
	local session = load_session (common.one (args, "session"), common.one (args, "name"))
	check (session ~= nil, "Ardour could not open the session")
	local route = Session:route_by_name (common.track_name)
	check (not route:isnil (), "the track %s did not come back", common.track_name)
	track = route:to_track ()
end

local insert = common.instrument (track, format)
local plugin = insert:plugin (0)
local controls = common.controls (insert)
print_preset ("opened-preset", plugin)

for _, step in ipairs (args["do"] or {}) do
	local what, rest = step:match ("^(%a+):(.*)$")
	check (what ~= nil, "step %s is not WHAT:...", step)
	if what == "preset" then
		-- As the preset menu does: Ardour finds the preset by the name it shows and loads it into
		-- the plug-in (for the VST3 it selects the program, for the LV2 it restores the preset's
		-- state), and remembers it as the plug-in's last preset.
		local preset = plugin:preset_by_label (rest)
		check (preset ~= nil and preset.valid, "Ardour offers no preset named %s", rest)
		check (plugin:load_preset (preset), "Ardour could not load the preset %s", rest)
	elseif what == "set" then
		local label, value = rest:match ("^(.+):([-%d.]+)$")
		check (label ~= nil and controls[label] ~= nil, "cannot set %s", rest)
		controls[label].control:set_value (common.to_control (format, label, tonumber (value)),
		                                   PBD.GroupControlDisposition.NoGroup)
	elseif what == "ramp" then
		local label, from, to, seconds = rest:match ("^(.+):([-%d.]+):([-%d.]+):([%d.]+)$")
		check (label ~= nil and controls[label] ~= nil, "cannot automate %s", rest)
		common.ramp (controls[label].control, format, label, tonumber (from), tonumber (to), tonumber (seconds))
	else
		common.fail ("unknown step %s", step)
	end
	-- Each step reaches the plug-in in the engine's next cycles, as a musician's would.
	common.let_engine_run (4)
end

common.let_engine_run (8)
common.print_controls (controls)
print_preset ("preset", plugin)

check (Session:save_state (common.one (args, "save"), false, false, false, false, false) == 0,
       "Ardour could not save the session")
print ("saved")
