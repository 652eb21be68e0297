-- Reading and setting the plugin's values through Ardour's own controls, as its generic
-- plugin window does; loaded by the session scripts of the Ardour test (ardour_test.sh).
--
-- A settings file holds one line per value, fields separated by tabs:
--   set   <id> <name> <value> <normalised>   the value given through Ardour's control
--   read  <id> <name> <value> <normalised>   the value only read
-- Ardour names an LV2 parameter's control "property-<plugin URI>:<id>" and takes its value
-- in the parameter's own units; a VST3 parameter's control carries the parameter's name and
-- takes the normalised value.

local M = {}

function M.load (path)
	local lines = {}
	if not path or path == "-" then return lines end
	for line in io.lines (path) do
		local action, id, name, value, normalised = line:match ("^(%a+)\t([^\t]+)\t([^\t]+)\t([^\t]+)\t([^\t]+)$")
		if action then
			table.insert (lines, { action = action, id = id, name = name, value = tonumber (value), normalised = tonumber (normalised) })
		end
	end
	return lines
end

function M.control (proc, format, plugin_id, line)
	local wanted = format == "LV2" and ("property-" .. plugin_id .. ":" .. line.id) or line.name
	local automatable = proc:to_automatable ()
	for parameter in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (parameter, false)
		if not control:isnil () and control:name () == wanted then return control end
	end
	return nil
end

-- Sets the "set" lines; the plugin hears them in its next blocks.
function M.apply (proc, format, plugin_id, lines)
	for _, line in ipairs (lines) do
		if line.action == "set" then
			local control = M.control (proc, format, plugin_id, line)
			if not control then print ("FAIL: no control for " .. line.id) os.exit (1) end
			control:set_value (format == "LV2" and line.value or line.normalised, PBD.GroupControlDisposition.NoGroup)
		end
	end
end

-- Prints "reads <tag> <id> <reading> <expected>" for every line.
function M.report (proc, format, plugin_id, lines, tag)
	for _, line in ipairs (lines) do
		local control = M.control (proc, format, plugin_id, line)
		local reading = control and string.format ("%.6f", control:get_value ()) or "none"
		print (string.format ("reads %s %s %s %.6f", tag, line.id, reading, format == "LV2" and line.value or line.normalised))
	end
end

return M
