-- Shared by the Ardour session scripts (loaded with dofile): the engine, the instrument on its
-- track and its parameters as Ardour shows them.

local common = {}

common.track_name = "Burps"
common.sample_rate = 48000

-- Ardour's names for the twelve parameters (the instrument's own names, in its order).
common.labels = { "Typ", "Spiel", "Druck", "Länge", "Rauheit", "Kohlensäure", "Vokal", "Aufreißen", "Kehle",
                  "Ausklang", "Keller", "Lautstärke" }

-- The instrument's own ranges of the parameters the scripts set: the LV2 plug-in shows Ardour
-- these values, the VST3 plug-in shows them normalised to 0..1 (linearly, for these four).
common.ranges = { ["Typ"] = { 0, 3 }, ["Druck"] = { 0, 1 }, ["Keller"] = { 0, 1 }, ["Lautstärke"] = { -24, 6 } }

function common.fail (fmt, ...)
	error (string.format (fmt, ...), 0)
end

function common.check (condition, fmt, ...)
	if not condition then
		common.fail (fmt, ...)
	end
end

-- The dummy backend with a buffer of BUFFER samples. Ardour 7.3's export, run from Lua, now and
-- then writes past the buffer it collects a port's samples in and corrupts its heap (it aborts
-- when it frees it): here in one export in four or five with 1024-sample buffers, and as often
-- after the same process had saved a snapshot. With 4096-sample buffers, in a process that does
-- nothing but open the session and export it, it did not once in four hundred exports.
function common.prepare_engine (buffer)
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	common.check (not backend:isnil (), "Ardour has no dummy backend")
	backend:set_buffer_size (buffer)
end

function common.plugin_type (format)
	if format == "lv2" then
		return ARDOUR.PluginType.LV2
	end
	common.check (format == "vst3", "unknown plug-in format %s", tostring (format))
	return ARDOUR.PluginType.VST3
end

-- Waits until the engine has run CYCLES process cycles: what the scripts set reaches a plug-in
-- only in its next run.
function common.let_engine_run (cycles)
	common.check (ARDOUR.LuaAPI.wait_for_process_callback (cycles, 20000),
	              "the engine ran no process cycles within 20 s")
end

-- The instrument on the track: its plug-in insert.
function common.instrument (track, format)
	local proc = track:nth_plugin (0)
	common.check (not proc:isnil (), "the track hosts no plug-in")
	local insert = proc:to_insert ()
	local plugin = insert:plugin (0)
	common.check (plugin:name () == "Schluerforgel", "the track's plug-in is %s", plugin:name ())
	common.check (plugin:get_info ().type == common.plugin_type (format),
	              "the track's plug-in is not the %s", format)
	return insert
end

-- The instrument's parameters as Ardour offers them for automation: label -> { control, kind },
-- where kind is "parameter" (a plug-in parameter) or "property" (an LV2 patch property).
function common.controls (insert)
	local automatable = insert:to_automatable ()
	local found = {}
	for param in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (param, false)
		local kind
		if param:type () == ARDOUR.AutomationType.PluginAutomation then
			kind = "parameter"
		elseif control:name ():find ("^property%-") then
			kind = "property"
		end
		if kind then
			found[control:desc ().label] = { control = control, kind = kind }
		end
	end
	for _, label in ipairs (common.labels) do
		common.check (found[label] ~= nil, "Ardour shows no parameter named %s", label)
	end
	return found
end

-- The control value for the instrument's value VALUE of the parameter LABEL.
function common.to_control (format, label, value)
	if format == "lv2" then
		return value
	end
	local range = common.ranges[label]
	common.check (range ~= nil, "no range known for %s", label)
	return (value - range[1]) / (range[2] - range[1])
end

-- Automation of one control: a straight line from FROM at 0 s to TO at SECONDS (instrument's
-- units), played back ("Play"), as one undoable step.
function common.ramp (control, format, label, from, to, seconds)
	local list = control:alist ()
	Session:begin_reversible_command ("automation ramp")
	local before = list:get_state ()
	list:add (Temporal.timepos_t (0), common.to_control (format, label, from), false, true)
	list:add (Temporal.timepos_t (common.seconds_to_samples (seconds)), common.to_control (format, label, to), false, true)
	Session:add_command (list:memento_command (before, list:get_state ()))
	Session:commit_reversible_command (nil)
	control:set_automation_state (ARDOUR.AutoState.Play)
end

-- Arguments of the form NAME=VALUE: a table NAME -> list of values.
function common.parse_arguments (args)
	local parsed = {}
	for _, a in ipairs (args) do
		local name, value = a:match ("^([%w_]+)=(.*)$")
		common.check (name ~= nil, "argument %s is not NAME=VALUE", a)
		parsed[name] = parsed[name] or {}
		table.insert (parsed[name], value)
	end
	return parsed
end

function common.one (parsed, name)
	common.check (parsed[name] and #parsed[name] == 1, "needs exactly one %s=", name)
	return parsed[name][1]
end

-- "KEY:START:LENGTH" (seconds) -> { key, start, length }
function common.parse_note (text)
	local key, start, length = text:match ("^(%d+):([%d.]+):([%d.]+)$")
	common.check (key ~= nil, "note %s is not KEY:START:LENGTH", text)
	return { key = tonumber (key), start = tonumber (start), length = tonumber (length) }
end

function common.seconds_to_samples (seconds)
	return math.floor (seconds * common.sample_rate + 0.5)
end

-- Prints every parameter: "control LABEL KIND LOWER UPPER VALUE AUTOMATION-STATE".
function common.print_controls (controls)
	for _, label in ipairs (common.labels) do
		local c = controls[label]
		local d = c.control:desc ()
		print (string.format ("control %s %s %.9g %.9g %.9g %d", label, c.kind, d.lower, d.upper,
		                      c.control:get_value (), c.control:automation_state ()))
	end
end

return common
