#pragma once
// Lists that own the nodes they hold: appending hands a node over, and destroying the
// list destroys every node through its virtual destructor, first node first. Node types
// derive from ListNode (or LinkedListNode for lists that also link backwards).

#include <memory>

namespace util {

struct ListNode {
    ListNode* next = nullptr;
    virtual ~ListNode() = default;
};

struct LinkedListNode : ListNode {
    LinkedListNode* previous = nullptr;
};

template <typename Node> class OwningList {
  public:
    OwningList() = default;
    virtual ~OwningList() {
        ListNode* node = m_first;
        while (node) {
            ListNode* following = node->next;
            delete node;
            node = following;
        }
        m_first = m_last = nullptr;
    }
    OwningList(const OwningList&) = delete;
    OwningList& operator=(const OwningList&) = delete;

    Node* First() const { return m_first; }

  protected:
    // The node must not be in a list already (its next link is left as it is).
    Node* Link(std::unique_ptr<Node> owned) {
        Node* node = owned.release();
        if (m_last)
            m_last->next = node;
        else
            m_first = node;
        Node* previousLast = m_last;
        m_last = node;
        return previousLast;
    }
    Node* m_first = nullptr;
    Node* m_last = nullptr;
};

class ObjectList : public OwningList<ListNode> {
  public:
    void Append(std::unique_ptr<ListNode> node) { Link(std::move(node)); }
};

class LinkedObjectList : public OwningList<LinkedListNode> {
  public:
    void Append(std::unique_ptr<LinkedListNode> node) {
        LinkedListNode* raw = node.get();
        if (LinkedListNode* previousLast = Link(std::move(node))) raw->previous = previousLast;
    }
    LinkedListNode* Last() const { return m_last; }
};

extern template class OwningList<ListNode>;
extern template class OwningList<LinkedListNode>;

} // namespace util
