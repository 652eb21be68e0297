-- Opens a session of the Ardour test and saves it again, as a user reopening it would:
-- the plugin's state goes through the plugin once more. Prints what Ardour's controls read
-- of the values of the settings file (ardour_controls.lua).
--
--   ardour7-lua ardour_reopen_session.lua DIR NAME LV2|VST3 PLUGIN SETTINGS-FILE|-

local dir, name, format, plugin_id, settings_file = arg[1], arg[2], arg[3], arg[4], arg[5]
local controls = dofile (debug.getinfo (1, "S").source:sub (2):gsub ("[^/]*$", "") .. "ardour_controls.lua")

AudioEngine:set_backend ("None (Dummy)", "", "")
if not load_session (dir, name) then
	print ("FAIL: cannot open the session") os.exit (1)
end
ARDOUR.LuaAPI.usleep (500000)
-- The session's one track, whatever name Ardour gave it.
for track in Session:get_tracks ():iter () do
	controls.report (track:nth_plugin (0), format, plugin_id, controls.load (settings_file), "reopened")
end
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("session saved again")
