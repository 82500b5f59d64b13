-- Opens a saved session and exports it with Ardour's own export, as the export dialog does with a
-- preset: the master bus from the session's start. Arguments, NAME=VALUE:
--
--   session=DIR name=NAME buffer=SAMPLES
--   preset=UUID              the export preset (from the user's export folder or Ardour's own)
--   export=FOLDER seconds=S  writes FOLDER/burps.wav, S seconds long
--
-- Prints "exported" when done.

local common = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local check = common.check

local args = common.parse_arguments (arg)

common.prepare_engine (tonumber (common.one (args, "buffer")))
local session = load_session (common.one (args, "session"), common.one (args, "name"))
check (session ~= nil, "Ardour could not open the session")

local export = Session:simple_export ()
check (export:set_preset (common.one (args, "preset")), "Ardour does not know the export preset")
export:set_folder (common.one (args, "export"))
export:set_name ("burps")
export:set_range (0, common.seconds_to_samples (tonumber (common.one (args, "seconds"))))
check (export:check_outputs (), "the export has no outputs to record")
check (export:run_export (), "the export failed")
print ("exported")
