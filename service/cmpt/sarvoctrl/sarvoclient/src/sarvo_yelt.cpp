// The access server: projection-code look-up and reachability detection.
#include "sarvo_ctrl.h"
#include "sarvo_internal.h"

void SarvoYeltStopDetectTimer() {}
