-- Makes a session of the Ardour test (ardour_test.sh), headless on the dummy engine:
-- 100 bpm from the start and 140 bpm from 12 s, one mono audio track (the click region is
-- added to the saved session file afterwards) with the plugin on it, set by one of its
-- factory presets as a user picks it from the host's preset list, then by the values of a
-- settings file through Ardour's controls. Prints the presets and what the controls read.
-- With a notes file, the track is a MIDI track holding a region with those notes instead.
--
--   ardour7-lua ardour_make_session.lua DIR NAME LV2|VST3 PLUGIN PRESET-LABEL|- LABELS-FILE|- SETTINGS-FILE|- [NOTES-FILE]
--
-- LABELS-FILE holds the preset names expected, one a line; each is looked up in the
-- plugin's preset list ("presets: <found> of <expected>"). SETTINGS-FILE: ardour_controls.lua.
-- NOTES-FILE: one note-on a line, "<beat> <tick>" (1920 ticks a beat) from the session start.

local dir, name, format, plugin_id, preset_label, labels_file, settings_file, notes_file = arg[1], arg[2], arg[3], arg[4], arg[5], arg[6], arg[7], arg[8]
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

local track
if notes_file then
	local midi, audio = ARDOUR.DataType ("midi"), ARDOUR.DataType ("audio")
	track = Session:new_midi_track (ARDOUR.ChanCount (midi, 1), ARDOUR.ChanCount (audio, 2), false, ARDOUR.PluginInfo (), nil, nil, 1,
		"Notes", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	-- Ardour's Lua cannot make a MIDI region directly: bouncing the empty track makes one,
	-- 26 s long, which then takes the notes (an eighth note each, velocity 100).
	local region = track:bounce_range (0, 26 * 48000, ARDOUR.InterThreadInfo (), track:main_outs (), false, "notes", false)
	if region:isnil () then print ("FAIL: no MIDI region") os.exit (1) end
	local model = region:to_midiregion ():midi_source (0):model ()
	local command = model:new_note_diff_command ("notes")
	for line in io.lines (notes_file) do
		local beat, tick = line:match ("^(%d+) (%d+)$")
		command:add (ARDOUR.LuaAPI.new_noteptr (1, Temporal.Beats (tonumber (beat), tonumber (tick)), Temporal.Beats (0, 960), 60, 100))
	end
	model:apply_command (Session, command)
	track:playlist ():add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)
else
	track = Session:new_audio_track (1, 2, nil, 1, "Click", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
end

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
