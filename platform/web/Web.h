// The web framework in one include: application and forms, the controls, the server.
#pragma once

#include "platform/web/AppForm.h"
#include "platform/web/Application.h"
#include "platform/web/DBCtrls.h"
#include "platform/web/StdCtrls.h"
#include "platform/web/TabControl.h"
#include "platform/web/TreeView.h"
#include "platform/web/http/InternalFiles.h"
