#pragma once

#include <QIcon>

#include "texts/resource.h"

namespace res {

// The icon resource id (IDR_MAINFRAME, IDI_APP); an empty icon for an unknown id.
QIcon LoadIcon(int id);

}  // namespace res
