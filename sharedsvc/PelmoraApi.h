// What libPelmora.so exports: the classes and functions marked PELMORA_API. The library is
// built with hidden visibility and a version script (Pelmora.map), so nothing else leaves it.
#pragma once

#define PELMORA_API __attribute__((visibility("default")))
