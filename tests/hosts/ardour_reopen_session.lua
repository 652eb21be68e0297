-- Opens the session of the Ardour test and saves it again, as a user reopening it would:
-- the plugin's state goes through the plugin once more.
--
--   ardour7-lua ardour_reopen_session.lua DIR NAME

AudioEngine:set_backend ("None (Dummy)", "", "")
if not load_session (arg[1], arg[2]) then
	print ("FAIL: cannot open the session") os.exit (1)
end
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("session saved again")
