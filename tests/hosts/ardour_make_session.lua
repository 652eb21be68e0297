-- Makes a session of the Ardour test (ardour_test.sh), headless on the dummy engine:
-- 100 bpm from the start and 140 bpm from 12 s, one mono audio track (the click region is
-- added to the saved session file afterwards) with the plugin on it, set by one of its
-- factory presets as a user picks it from the host's preset list, then by the values of a
-- settings file through Ardour's controls. Prints the presets and what the controls read.
--
--   ardour7-lua ardour_make_session.lua DIR NAME LV2|VST3 PLUGIN PRESET-LABEL|- LABELS-FILE|- SETTINGS-FILE|-
--
-- LABELS-FILE holds the preset names expected, one a line; each is looked up in the
-- plugin's preset list ("presets: <found> of <expected>"). SETTINGS-FILE: ardour_controls.lua.

local dir, name, format, plugin_id, preset_label, labels_file, settings_file = arg[1], arg[2], arg[3], arg[4], arg[5], arg[6], arg[7]
local controls = dofile (debug.getinfo (1, "S").source:sub (2):gsub ("[^/]*$", "") .. "ardour_controls.lua")
local settings = controls.load (settings_file)

AudioEngine:set_backend ("None (Dummy)", "", "")
if not create_session (dir, name, 48000) then
	print ("FAIL: cannot create the session") os.exit (1)
end

local tm = Temporal.TempoMap.fetch_writable ()
tm:set_tempo (Temporal.Tempo (100, 100, 4), Temporal.timepos_t (0))
tm:set_tempo (Temporal.Tempo (140, 140, 4), Temporal.timepos_t (12 * 48000))
Temporal.TempoMap.update (tm)

local tracks = Session:new_audio_track (1, 2, nil, 1, "Click", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()

local kind = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local proc = ARDOUR.LuaAPI.new_plugin (Session, plugin_id, kind, "")
if proc:isnil () then
	print ("FAIL: Ardour does not find the " .. format .. " plugin " .. plugin_id) os.exit (1)
end
track:add_processor_by_index (proc, 0, nil, true)
local plugin = proc:to_insert ():plugin (0)

-- Ardour lists an LV2's presets in its plugin information; a VST3's programs only through
-- the instance, by label.
if labels_file ~= "-" then
	local listed = {}
	for preset in plugin:get_info ():get_presets (false):iter () do listed[preset.label] = true end
	local expected, found = 0, 0
	for label in io.lines (labels_file) do
		expected = expected + 1
		local preset = plugin:preset_by_label (label)
		if preset and preset.valid and (format ~= "LV2" or listed[label]) then
			found = found + 1
			print ("preset: " .. label)
		end
	end
	print ("presets: " .. found .. " of " .. expected)
end
if preset_label ~= "-" then
	local chosen = plugin:preset_by_label (preset_label)
	if not chosen or not plugin:load_preset (chosen) then
		print ("FAIL: no preset " .. preset_label) os.exit (1)
	end
end
controls.apply (proc, format, plugin_id, settings)
-- The engine runs: the plugin takes the preset and the values in its next blocks, and
-- reports its values to the host, before its state is saved.
ARDOUR.LuaAPI.usleep (500000)
controls.report (proc, format, plugin_id, settings, "made")

Session:save_state ("", false, false, false, false, false)
close_session ()
print ("session written")
