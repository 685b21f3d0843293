#include "pages/mode_page.h"

std::uint8_t g_nOutputOption = 0;
std::uint8_t g_nInputOption = 0;

CMode::CMode() : ui::Dialog(res::IDD_MODE) {}
