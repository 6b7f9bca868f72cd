// ICU's common library is linked statically, without ICU's separate 30 MB locale data library. What the
// program asks of ICU (UTF-16 conversion, full case mapping in the root locale, the White_Space property) is
// compiled into the common library itself and never reads that data. ICU finds its packaged data through
// this one symbol; a table that does not start with ICU's data header tells it that there is none, and any
// lookup of locale data then fails cleanly instead of linking the whole library in.

#include <unicode/utypes.h>

extern "C" alignas(16) const unsigned char U_ICUDATA_ENTRY_POINT[32] = {};
