// The Windows program: the application object theApp does the work; its end ends the UI layer's application too, so
// that no thread of Qt's outlives main.
#include "plumet/ServiceModel.h"
#include "velkaro_ui/app.h"
#include "velkaro_ui/window.h"

int main() {
    // Before Qt's threads and the client's: the allocator as a day of connections needs it.
    uc::model::VKClient::TuneAllocator();
    const int code = ui::AfxWinMain();
    ui::EndApplication();
    return code;
}
