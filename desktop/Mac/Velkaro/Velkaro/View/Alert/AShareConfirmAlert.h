#pragma once
// The share confirmation lives beside the disconnect confirmation, whose look it shares.
#include "View/Alert/AConfirmAlert.h"
