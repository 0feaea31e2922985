/*
 * Compiles the list template once for its two node types, matching the header's extern
 * declarations.
 */
#include "util/object_list.h"

namespace util {

template class OwningList<ListNode>;
template class OwningList<LinkedListNode>;

} // namespace util
