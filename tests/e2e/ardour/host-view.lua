-- What Ardour offers a musician for each of the instrument's parameters, in its generic plug-in
-- window and on an automation lane, and what the plug-in does with a value set from there.
-- Makes a session with the instrument on a MIDI track, describes every control, then takes the
-- steps in order: each sets controls as the window or a lane would (to the control's lower or
-- upper end, its default, or a value), lets the engine run so that
-- the values reach the plug-in, reads the controls back and saves a snapshot, in which the
-- plug-in's own state tells what it took. Arguments, NAME=VALUE:
--
--   session=DIR name=NAME format=lv2|vst3 plugin=URI-OR-NAME buffer=SAMPLES
--   step=SNAPSHOT:LABEL=WHAT,LABEL=WHAT,...   WHAT: lower, upper, normal or a value of the control
--
-- Prints tab-separated lines:
--   describe LABEL KIND LOWER UPPER NORMAL TOGGLED LOGARITHMIC ENUMERATION INTEGER-STEPS
--   shows SNAPSHOT LABEL VALUE              the control's value after the step
--
-- (Ardour's Lua interface gives neither the text its window shows beside a control nor the entries
-- of a control's menu.)
--   saved SNAPSHOT

local common = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local check = common.check

local args = common.parse_arguments (arg)
local format = common.one (args, "format")

common.prepare_engine (tonumber (common.one (args, "buffer")))
local session = create_session (common.one (args, "session"), common.one (args, "name"), common.sample_rate)
check (session ~= nil, "Ardour could not create the session")

local info = ARDOUR.LuaAPI.new_plugin_info (common.one (args, "plugin"), common.plugin_type (format))
check (not info:isnil (), "Ardour does not know the %s plug-in %s", format, common.one (args, "plugin"))
local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
                                       ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1,
                                       common.track_name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
                                       true)
check (tracks:size () == 1, "Ardour made no MIDI track")
local insert = common.instrument (tracks:front ():to_track (), format)
local controls = common.controls (insert)
common.let_engine_run (4)

local function flag (b)
	return b and "yes" or "no"
end

for _, label in ipairs (common.labels) do
	local c = controls[label]
	local d = c.control:desc ()
	print (string.format ("describe\t%s\t%s\t%.9g\t%.9g\t%.9g\t%s\t%s\t%s\t%s", label, c.kind, d.lower, d.upper, d.normal,
	                      flag (d.toggled), flag (d.logarithmic), flag (d.enumeration), flag (d.integer_step)))
end

for _, step in ipairs (args.step or {}) do
	local snapshot, settings = step:match ("^([%w_-]+):(.*)$")
	check (snapshot ~= nil, "step %s is not SNAPSHOT:SETTINGS", step)
	local touched = {}
	for setting in settings:gmatch ("[^,]+") do
		local label, what = setting:match ("^(.+)=(.+)$")
		check (label ~= nil and controls[label] ~= nil, "cannot set %s", setting)
		local control = controls[label].control
		local d = control:desc ()
		local value
		if what == "lower" then
			value = d.lower
		elseif what == "upper" then
			value = d.upper
		elseif what == "normal" then
			value = d.normal
		else
			value = tonumber (what)
			check (value ~= nil, "cannot set %s", setting)
		end
		control:set_value (value, PBD.GroupControlDisposition.NoGroup)
		table.insert (touched, label)
	end
	common.let_engine_run (8)
	for _, label in ipairs (touched) do
		local control = controls[label].control
		print (string.format ("shows\t%s\t%s\t%.9g", snapshot, label, control:get_value ()))
	end
	check (Session:save_state (snapshot, false, false, false, false, false) == 0, "Ardour could not save %s", snapshot)
	print ("saved\t" .. snapshot)
end
