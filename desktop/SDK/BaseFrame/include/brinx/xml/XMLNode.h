#pragma once
#include "brinx/xml/XMLBase.h"
