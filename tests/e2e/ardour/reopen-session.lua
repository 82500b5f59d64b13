-- Opens a saved session again and reports what came back; then saves it as another snapshot, for
-- which the plug-in writes its state anew. Arguments, NAME=VALUE:
--
--   session=DIR name=NAME format=lv2|vst3 buffer=SAMPLES snapshot=NAME
--
-- Prints "control ..." lines (see common.lua) as the session comes back, the automation
-- ("point LABEL SAMPLE VALUE"), the notes of the track's region ("note KEY START LENGTH",
-- seconds), the session range ("range START END", samples) and "saved" when done.

local common = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local check = common.check

local args = common.parse_arguments (arg)
local format = common.one (args, "format")

common.prepare_engine (tonumber (common.one (args, "buffer")))
local session = load_session (common.one (args, "session"), common.one (args, "name"))
check (session ~= nil, "Ardour could not open the session")

local route = Session:route_by_name (common.track_name)
check (not route:isnil (), "the track %s did not come back", common.track_name)
local track = route:to_track ()
local insert = common.instrument (track, format)

local controls = common.controls (insert)
common.print_controls (controls)
for _, label in ipairs (common.labels) do
	local control = controls[label].control
	if control:automation_state () ~= ARDOUR.AutoState.Off then
		for event in control:alist ():events ():iter () do
			print (string.format ("point %s %d %.9g", label, event.when:samples (), event.value))
		end
	end
end

local regions = {}
for r in track:playlist ():region_list ():iter () do
	table.insert (regions, r)
end
check (#regions == 1, "the track holds %d regions", #regions)
local region = regions[1]
local tempo_map = Temporal.TempoMap.read ()
local origin = region:position ():beats ()
for note in ARDOUR.LuaAPI.note_list (region:to_midiregion ():model ()):iter () do
	local first = tempo_map:sample_at_beats (origin + note:time ())
	local last = tempo_map:sample_at_beats (origin + note:time () + note:length ())
	print (string.format ("note %d %.4f %.4f", note:note (), first / common.sample_rate,
	                      (last - first) / common.sample_rate))
end

local range = Session:locations ():session_range_location ()
check (range ~= nil, "the session range did not come back")
print (string.format ("range %d %d", range:start ():samples (), range:_end ():samples ()))

-- The plug-in writes its state anew into this snapshot: what it holds now that it is back.
common.let_engine_run (8)
check (Session:save_state (common.one (args, "snapshot"), false, false, false, false, false) == 0,
       "Ardour could not save the snapshot")
print ("saved")
