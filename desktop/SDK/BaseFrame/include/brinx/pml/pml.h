#pragma once
// The whole pml family: value tree, reader, writers and streams.
#include "brinx/pml/ntv_listvalue.h"
#include "brinx/pml/ntv_stringvalue.h"
#include "brinx/pml/ntv_unit.h"
#include "brinx/pml/ntv_valuebase.h"
#include "brinx/pml/pml_base.h"
#include "brinx/pml/pml_stream.h"
#include "brinx/pml/pml_util.h"
