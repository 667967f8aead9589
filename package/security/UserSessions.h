// The browser sessions a user is signed in on, as the host application knows them (the
// package keeps no registry of sessions): the launcher's OnCountSessions answers how many a
// user has, OnSignOutEverywhere ends them and answers how many it ended. With both set (and
// the account status shown), the Users page says how many sessions the highlighted user has
// and offers "Sign out everywhere".
//
// Both are called on the administrator's request thread; a host whose sessions run on other
// threads guards its registry itself. The administrator's own session is the host's to leave
// out (it is the current web application).
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/Classes.h"

// Count: out (how many sessions; how many were ended).
using TzamUserSessionsEvent =
    std::function<void(TObject* Sender, const std::string& UserName, int& Count)>;
