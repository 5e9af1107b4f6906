// The Windows program: the application object theApp does the work; its end ends the UI layer's application too, so
// that no thread of Qt's outlives main.
#include "velkaro_ui/app.h"
#include "velkaro_ui/window.h"

int main() {
    const int code = ui::AfxWinMain();
    ui::EndApplication();
    return code;
}
