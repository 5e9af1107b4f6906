// The Windows program: the application object theApp does the work.
#include "velkaro_ui/app.h"

int main() { return ui::AfxWinMain(); }
