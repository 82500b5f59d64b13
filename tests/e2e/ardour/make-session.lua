-- Makes an Ardour session as a musician would, through Ardour's own Lua interface (ardour7-lua):
-- a MIDI track with the instrument, a MIDI region with a few notes, parameters set on the plug-in
-- and a ramp of automation; then saves it. Arguments, NAME=VALUE:
--
--   session=DIR name=NAME format=lv2|vst3 plugin=URI-OR-NAME buffer=SAMPLES
--   set=LABEL:VALUE ...              parameters, by Ardour's label, in the instrument's units
--   ramp=LABEL:FROM:TO:SECONDS       automation from FROM at 0 s to TO at SECONDS
--   note=KEY:START:LENGTH ...        notes in seconds from the start of the session
--
-- Prints what Ardour shows of the instrument's parameters once they have reached the plug-in
-- ("control ..." lines, see common.lua) and the session range ("range START END", samples).

local common = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local check = common.check

local args = common.parse_arguments (arg)
local format = common.one (args, "format")

common.prepare_engine (tonumber (common.one (args, "buffer")))
local session = create_session (common.one (args, "session"), common.one (args, "name"), common.sample_rate)
check (session ~= nil, "Ardour could not create the session")
check (Session:nominal_sample_rate () == common.sample_rate, "the session runs at %d Hz", Session:nominal_sample_rate ())

-- The instrument, found the way Ardour's plug-in selector finds it.
local info = ARDOUR.LuaAPI.new_plugin_info (common.one (args, "plugin"), common.plugin_type (format))
check (not info:isnil (), "Ardour does not know the %s plug-in %s", format, common.one (args, "plugin"))

local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
                                       ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1,
                                       common.track_name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
                                       true)
check (tracks:size () == 1, "Ardour made no MIDI track")
local track = tracks:front ():to_track ()
local insert = common.instrument (track, format)

-- A MIDI region. Ardour 7.3's Lua interface cannot make an empty MIDI source, but it bounces: a
-- bounce of a stretch of the still empty track (without processing) is a new, empty MIDI region.
local notes = {}
local last_end = 0
for _, text in ipairs (args.note or {}) do
	local note = common.parse_note (text)
	table.insert (notes, note)
	last_end = math.max (last_end, note.start + note.length)
end
check (#notes > 0, "no notes given")

local region_samples = common.seconds_to_samples (last_end + 0.5)
local bounced = track:bounce_range (0, region_samples, ARDOUR.InterThreadInfo (), ARDOUR.LuaAPI.nil_proc (), false,
                                    "notes", false)
check (not bounced:isnil () and not bounced:to_midiregion ():isnil (), "Ardour made no MIDI region")

local tempo_map = Temporal.TempoMap.read ()
local model = bounced:to_midiregion ():model ()
local command = model:new_note_diff_command ("add notes")
for _, note in ipairs (notes) do
	local first = tempo_map:quarters_at_sample (common.seconds_to_samples (note.start))
	local last = tempo_map:quarters_at_sample (common.seconds_to_samples (note.start + note.length))
	command:add (ARDOUR.LuaAPI.new_noteptr (1, first, last - first, note.key, 100))
end
model:apply_command (Session, command)

-- Put on the track as the editor does when one draws a region ("create region"), which is also
-- what makes Ardour stretch the session range over it.
local region = ARDOUR.RegionFactory.clone_region (bounced, true, false)
local playlist = track:playlist ()
Session:begin_reversible_command ("create region")
playlist:to_stateful ():clear_changes ()
playlist:add_region (region, Temporal.timepos_t (0), 1, false)
Session:add_stateful_diff_command (playlist:to_statefuldestructible ())
Session:commit_reversible_command (nil)

local range = Session:locations ():session_range_location ()
check (range ~= nil, "Ardour set no session range for the region")
print (string.format ("range %d %d", range:start ():samples (), range:_end ():samples ()))

-- Parameters, through the controls Ardour offers for them.
local controls = common.controls (insert)
for _, text in ipairs (args.set or {}) do
	local label, value = text:match ("^(.+):([-%d.]+)$")
	check (label ~= nil and controls[label] ~= nil, "cannot set %s", text)
	controls[label].control:set_value (common.to_control (format, label, tonumber (value)),
	                                   PBD.GroupControlDisposition.NoGroup)
end

-- Automation: a straight line between two points, played back ("Play").
for _, text in ipairs (args.ramp or {}) do
	local label, from, to, seconds = text:match ("^(.+):([-%d.]+):([-%d.]+):([%d.]+)$")
	check (label ~= nil and controls[label] ~= nil, "cannot automate %s", text)
	common.ramp (controls[label].control, format, label, tonumber (from), tonumber (to), tonumber (seconds))
end

common.let_engine_run (8)
common.print_controls (controls)

check (Session:save_state ("", false, false, false, false, false) == 0, "Ardour could not save the session")
print ("saved")
