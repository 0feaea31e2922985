#include "util/object_list.h"

template class OwningList<ListNode>;
template class OwningList<LinkedListNode>;
