#pragma once

// The window layer in one include: windows with message maps, dialogs from templates, controls,
// message boxes, pumping. Resource numbers are in res/resource.h, texts in res/string_table.h.
#include "res/resource.h"
#include "res/string_table.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/pump.h"
#include "ui/window.h"
