-- wrk script: requests of many signed-in sessions, each on Security Settings, as the page
-- script sends them. The sessions come from a file written by demo-session.mjs --sessions
-- (one line each: "COOKIE FORM CSRF ID,ID,..."); wrk thread t of T takes sessions t, t+T, ...
-- and its connections take them in turn, so that each session has about one request in
-- flight at a time, as one user's browser would.
-- env: ZAM_SESSIONS (the file), ZAM_WRK_THREADS (wrk's -t), ZAM_MODE: "click" (a highlight click on the Users tree,
--      every click of a session another user) or "page" (the open form's page loaded again:
--      GET ZAM_PATH, default "/"; only the cookie of a line counts then)
local counter = 0

function setup(thread)
  thread:set("index", counter)
  counter = counter + 1
end

function init(args)
  local count = tonumber(os.getenv("ZAM_WRK_THREADS") or "1")
  sessions = {}
  local i = 0
  for line in io.lines(os.getenv("ZAM_SESSIONS")) do
    if i % count == index then
      local cookie, form, csrf, ids = line:match("^(%S+) (%S+) (%S+) (%S+)$")
      local items = {}
      for id in ids:gmatch("[^,]+") do table.insert(items, id) end
      table.insert(sessions, {cookie = cookie, form = form, csrf = csrf, items = items, n = 0})
    end
    i = i + 1
  end
  if #sessions == 0 then error("no session for wrk thread " .. index) end
  mode = os.getenv("ZAM_MODE") or "click"
  path = os.getenv("ZAM_PATH") or "/"
  turn = 0
end

function request()
  turn = turn % #sessions + 1
  local s = sessions[turn]
  if mode == "page" then
    return wrk.format("GET", path, {["Cookie"] = s.cookie})
  end
  s.n = s.n + 1
  -- A stride prime to the count of items: every click another user than the one before.
  local id = s.items[(s.n * 7919) % #s.items + 1]
  local body = "_form=" .. s.form .. "&_csrf=" .. s.csrf ..
      "&_ctl=TVUSERS&_kind=item&_arg=" .. id .. "&TVUSERS="
  return wrk.format("POST", "/zam/event", {
    ["Cookie"] = s.cookie,
    ["Content-Type"] = "application/x-www-form-urlencoded",
    ["HX-Request"] = "true",
  }, body)
end
-- No response(): wrk would hand every answer to Lua. The scripts read wrk's count of non-2xx
-- answers instead.
