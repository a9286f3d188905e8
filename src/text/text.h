#pragma once

// The text model: every operation on GbkText, ByteBlock and TextArray.
#include "text/byte_block.h"
#include "text/gbk_text.h"
#include "text/text_cut.h"
#include "text/text_edit.h"
#include "text/text_number.h"
#include "text/text_search.h"
