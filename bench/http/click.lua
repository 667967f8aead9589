-- wrk script: tree clicks of one session, posted as the page script posts them.
-- env: ZAM_COOKIE (NAME=VALUE), ZAM_CSRF, ZAM_FORM, ZAM_FIRST, ZAM_LAST (item ids to click)
local cookie = os.getenv("ZAM_COOKIE")
local csrf = os.getenv("ZAM_CSRF")
local form = os.getenv("ZAM_FORM")
local first = tonumber(os.getenv("ZAM_FIRST"))
local span = tonumber(os.getenv("ZAM_LAST")) - first + 1
local n = 0

local headers = {
  ["Cookie"] = cookie,
  ["Content-Type"] = "application/x-www-form-urlencoded",
  ["HX-Request"] = "true",
}

-- Item ids spread over the whole tree (a stride prime to its size), every click another.
request = function()
  n = n + 1
  local id = first + (n * 7919) % span
  local body = "_form=" .. form .. "&_csrf=" .. csrf .. "&_ctl=TVTREE&_kind=item&_arg=" .. id ..
      "&TVTREE="
  return wrk.format("POST", "/zam/event", headers, body)
end
-- No response() here: wrk would hand every answer to Lua. run.sh reads wrk's count of
-- non-2xx answers instead.
