/*
 * Keeps a tree of typed, numbered atoms in memory and converts it to and from one block of
 * big-endian bytes. A QTAtom handle is the atom's offset in that block, so the tree carries a
 * layout computed on demand: Resolve brings it up to date and looks the handle up in byOffset. A
 * change either extends the layout at its end, as Attach can, or clears layoutValid so that the
 * next EnsureLayout numbers the atoms afresh. Handles taken before such a change may then name
 * another atom or none, so callers have to find them again.
 */
#include "Platform/Movie/QTAtomContainer.h"

#include "Platform/BigEndian.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace {

struct Node;

// The children of one type under one parent. Kept beside the children so that finding,
// counting and numbering them stays cheap for containers of many atoms.
struct TypeGroup {
  // Borrowed pointers: Node::children owns the atoms, and its unique_ptrs keep their addresses
  // fixed while that vector grows or shifts.
  std::vector<Node*> atoms;  // in the order of the layout
  std::unordered_set<QTAtomID> ids;
  // Stays 0 while the group has no positive id, as AddChild and RemoveChild both take the maximum
  // starting from 0.
  QTAtomID maxID = 0;
  size_t orderIndex = 0;  // position in the parent's typeOrder
};

// An atom holds data or children, not both: the insert functions refuse a parent with data,
// QTSetAtomData refuses an atom with children, and ParseAtom reads data only for a child count of
// 0. LayOut and FlattenNode depend on this, since they pass over the data of a node that has
// children.
struct Node {
  QTAtomType type = 0;
  QTAtomID id = 0;
  std::vector<uint8_t> data;
  std::vector<std::unique_ptr<Node>> children;
  // The child types in the order of their first child.
  std::vector<QTAtomType> typeOrder;
  // A type has an entry only while a child of that type exists, so a null from GroupOf means there
  // is no such child.
  std::unordered_map<QTAtomType, TypeGroup> groups;
  Node* parent = nullptr;
  int32_t depth = 0;
  // Flattened position and size; valid while the container's layout is.
  uint32_t offset = 0;
  uint32_t size = 0;
};

// The flattened size of a container must fit the 32-bit size field of its root atom.
constexpr uint64_t kMaxFlattenedSize = std::numeric_limits<int32_t>::max();

}  // namespace

struct QTAtomContainerRecord {
  // Its children store its address as their parent, so a record has to stay where it was
  // allocated.
  Node root;
  int32_t lockCount = 0;
  bool layoutValid = true;
  // Leaves out the root, which is reached through kParentAtomIsContainer. While layoutValid is
  // false the map may hold pointers to removed nodes.
  std::unordered_map<QTAtom, Node*> byOffset;

  // Gives the root the layout of an empty container by hand, which is why layoutValid can start
  // true with an empty map.
  QTAtomContainerRecord() {
    root.type = kQTRootAtomType;
    root.id = 1;
    root.offset = kQTContainerHeaderSize;
    root.size = kQTAtomHeaderSize;
  }

  // Added in 64 bits so that the comparisons with kMaxFlattenedSize cannot wrap.
  uint64_t End() const { return uint64_t(root.offset) + root.size; }
};

namespace {

// Places node at offset, then its children back to back after its header, and returns the size of
// the whole subtree. With a 20-byte header and two leaves of 4 and 8 bytes, the leaves land at
// offset + 20 (size 24) and offset + 44 (size 28), and the node's size is 72. The 32-bit sums hold
// because callers check kMaxFlattenedSize before they add data.
uint32_t LayOut(QTAtomContainerRecord& c, Node& node, uint32_t offset) {
  node.offset = offset;
  uint32_t size = kQTAtomHeaderSize;
  if (node.children.empty())
    size += static_cast<uint32_t>(node.data.size());
  for (auto& child : node.children)
    size += LayOut(c, *child, offset + size);
  node.size = size;
  if (&node != &c.root)
    c.byOffset[static_cast<QTAtom>(offset)] = &node;
  return size;
}

void EnsureLayout(QTAtomContainerRecord& c) {
  if (c.layoutValid)
    return;
  // Old offsets may now belong to other atoms or to freed ones, so nothing of the previous map can
  // be kept.
  c.byOffset.clear();
  LayOut(c, c.root, kQTContainerHeaderSize);
  c.layoutValid = true;
}

uint64_t TotalSize(QTAtomContainerRecord& c) {
  EnsureLayout(c);
  return c.End();
}

Node* Resolve(QTAtomContainer c, QTAtom atom) {
  if (c == nullptr)
    return nullptr;
  // The root needs no offset lookup, so this path may return with the layout still stale. Callers
  // that go on to read an offset call EnsureLayout themselves.
  if (atom == kParentAtomIsContainer)
    return &c->root;
  EnsureLayout(*c);
  const auto found = c->byOffset.find(atom);
  return found == c->byOffset.end() ? nullptr : found->second;
}

const TypeGroup* GroupOf(const Node& parent, QTAtomType type) {
  const auto found = parent.groups.find(type);
  return found == parent.groups.end() ? nullptr : &found->second;
}

// Type 0 stands for any type here and in ChildAt, which is why no atom may be given type 0.
int32_t CountOfType(const Node& parent, QTAtomType type) {
  if (type == 0)
    return static_cast<int32_t>(parent.children.size());
  const TypeGroup* group = GroupOf(parent, type);
  return group == nullptr ? 0 : static_cast<int32_t>(group->atoms.size());
}

// The index-th child of type (from 1; any type for 0), or null.
Node* ChildAt(const Node& parent, QTAtomType type, int32_t index) {
  if (index < 1)
    return nullptr;
  const auto i = static_cast<size_t>(index - 1);
  if (type == 0)
    return i < parent.children.size() ? parent.children[i].get() : nullptr;
  const TypeGroup* group = GroupOf(parent, type);
  return group == nullptr || i >= group->atoms.size() ? nullptr : group->atoms[i];
}

size_t PositionOf(const Node& parent, const Node* child) {
  const auto at = std::find_if(parent.children.begin(), parent.children.end(),
                               [&](const auto& c) { return c.get() == child; });
  return static_cast<size_t>(at - parent.children.begin());
}

bool HasChild(const Node& parent, QTAtomType type, QTAtomID id) {
  const TypeGroup* group = GroupOf(parent, type);
  return group != nullptr && group->ids.count(id) != 0;
}

// Returns one more than the highest id of the type and does not fill gaps: ids 3 and 7 give 8, and
// no children give 1. Returns 0 when the highest id is already the largest QTAtomID.
QTAtomID NextFreeID(const Node& parent, QTAtomType type) {
  const TypeGroup* group = GroupOf(parent, type);
  const QTAtomID highest = group == nullptr ? 0 : group->maxID;
  return highest == std::numeric_limits<QTAtomID>::max() ? 0 : std::max<QTAtomID>(highest, 0) + 1;
}

// Walks the children and records a type when it meets the first atom of its group. Both
// parent.children and the groups must already be updated, or the comparison with front() misses a
// type.
void RebuildTypeOrder(Node& parent) {
  parent.typeOrder.clear();
  for (const auto& child : parent.children) {
    TypeGroup& group = parent.groups[child->type];
    if (!group.atoms.empty() && group.atoms.front() == child.get()) {
      group.orderIndex = parent.typeOrder.size();
      parent.typeOrder.push_back(child->type);
    }
  }
}

// Inserts a child at a position of parent.children and files it in its type group.
void AddChild(Node& parent, size_t position, std::unique_ptr<Node> child) {
  Node* added = child.get();
  const bool atEnd = position == parent.children.size();
  parent.children.insert(parent.children.begin() + static_cast<long>(position), std::move(child));
  auto [entry, isNewType] = parent.groups.try_emplace(added->type);
  TypeGroup& group = entry->second;
  if (atEnd) {
    group.atoms.push_back(added);
  } else {
    // Counts the siblings of the same type ahead of the new child to find its place in the group.
    // Inserting an A at position 2 of A B A finds one A before it, so it becomes the second of
    // three.
    size_t before = 0;
    for (size_t i = 0; i < position; ++i)
      before += parent.children[i]->type == added->type ? 1 : 0;
    group.atoms.insert(group.atoms.begin() + static_cast<long>(before), added);
  }
  group.ids.insert(added->id);
  group.maxID = std::max(group.maxID, added->id);
  // Appending can only add a new type at the end of typeOrder. An insertion further forward may
  // change which type comes first, so it rebuilds the order.
  if (atEnd && isNewType) {
    group.orderIndex = parent.typeOrder.size();
    parent.typeOrder.push_back(added->type);
  } else if (!atEnd) {
    RebuildTypeOrder(parent);
  }
}

void RemoveChild(Node& parent, Node* child) {
  const QTAtomType type = child->type;
  const QTAtomID id = child->id;
  TypeGroup& group = parent.groups[type];
  group.atoms.erase(std::find(group.atoms.begin(), group.atoms.end(), child));
  group.ids.erase(id);
  // The erase leaves the group reference dangling, so it must be the last use of it on this path.
  if (group.atoms.empty()) {
    parent.groups.erase(type);
  } else if (id == group.maxID) {
    // Only losing the highest id calls for a new scan. With ids 3 and 7, removing 7 brings maxID
    // back to 3, and NextFreeID then gives 4.
    group.maxID = 0;
    for (const Node* n : group.atoms)
      group.maxID = std::max(group.maxID, n->id);
  }
  // Frees child and its whole subtree. The rebuild has to come after: run earlier, it would still
  // meet child and could recreate the group just erased through parent.groups[type].
  parent.children.erase(parent.children.begin() + static_cast<long>(PositionOf(parent, child)));
  RebuildTypeOrder(parent);
}

void GrowAncestors(Node* node, uint32_t by) {
  for (; node != nullptr; node = node->parent)
    node->size += by;
}

// Copies a subtree recursively, taking depth from the new parent rather than from the source. It
// neither links the copy into parent->children nor sets offsets; the caller adds it and
// invalidates the layout.
std::unique_ptr<Node> CloneNode(const Node& from, Node* parent) {
  auto node = std::make_unique<Node>();
  node->type = from.type;
  node->id = from.id;
  node->data = from.data;
  node->parent = parent;
  node->depth = parent == nullptr ? 0 : parent->depth + 1;
  node->children.reserve(from.children.size());
  for (const auto& child : from.children)
    AddChild(*node, node->children.size(), CloneNode(*child, node.get()));
  return node;
}

// Levels below node: 0 for a leaf, 1 for an atom whose children are all leaves.
int32_t SubtreeHeight(const Node& node) {
  int32_t height = 0;
  for (const auto& child : node.children)
    height = std::max(height, SubtreeHeight(*child) + 1);
  return height;
}

// Attaches a new child at a position of parent.children, keeping the layout valid when the
// child lands at the very end of the flattened form.
void Attach(QTAtomContainerRecord& c, Node& parent, size_t position, std::unique_ptr<Node> child) {
  Node* added = child.get();
  // The short path needs a childless atom that becomes the last child of a parent ending where the
  // container ends. Then no existing atom moves, and handles already given out stay good.
  const bool atLayoutEnd = c.layoutValid && position == parent.children.size() &&
                           uint64_t(parent.offset) + parent.size == c.End() &&
                           added->children.empty();
  AddChild(parent, position, std::move(child));
  if (!atLayoutEnd) {
    c.layoutValid = false;
    return;
  }
  // The new atom starts at the old end, so this must be read before GrowAncestors enlarges the
  // root and moves End().
  added->offset = static_cast<uint32_t>(c.End());
  added->size = static_cast<uint32_t>(kQTAtomHeaderSize + added->data.size());
  c.byOffset[static_cast<QTAtom>(added->offset)] = added;
  // Starts at the parent because the new atom's own size is already set. Each ancestor up to the
  // root encloses the new bytes and grows by the same amount.
  GrowAncestors(&parent, added->size);
}

// The node sizes must be laid out.
void FlattenNode(const Node& node, BigEndianWriter& out) {
  out.Put32(node.size);
  out.Put32(node.type);
  out.Put32(static_cast<uint32_t>(node.id));
  out.Put16(0);
  out.Put16(static_cast<uint16_t>(node.children.size()));
  out.Put32(0);
  if (node.children.empty())
    out.PutBytes(node.data);
  for (const auto& child : node.children)
    FlattenNode(*child, out);
}

// Parses one atom of exactly `size` bytes at p into node; false when malformed.
bool ParseAtom(const uint8_t* p, size_t available, Node& node, size_t* consumed) {
  if (available < kQTAtomHeaderSize)
    return false;
  // The size comes from the input and is bounded on both sides: below the header size the body
  // size would wrap, and above available the reads would leave the buffer.
  const uint32_t size = LoadBE32(p);
  if (size < kQTAtomHeaderSize || size > available)
    return false;
  node.type = LoadBE32(p + 4);
  node.id = static_cast<QTAtomID>(LoadBE32(p + 8));
  // The fields at bytes 12 and 16, which FlattenNode writes as zeros, are not read.
  const uint16_t childCount = LoadBE16(p + 14);
  *consumed = size;
  const uint8_t* body = p + kQTAtomHeaderSize;
  const size_t bodySize = size - kQTAtomHeaderSize;
  if (childCount == 0) {
    // The root may not carry data, matching QTSetAtomData, which refuses it.
    if (node.depth == 0 && bodySize > 0)
      return false;
    node.data.assign(body, body + bodySize);
    return true;
  }
  // The same limits as QTInsertChild; the depth limit also bounds this function's recursion.
  if (childCount > kQTMaxChildrenPerAtom || node.depth >= kQTMaxAtomDepth)
    return false;
  size_t used = 0;
  for (uint16_t i = 0; i < childCount; ++i) {
    auto child = std::make_unique<Node>();
    child->parent = &node;
    child->depth = node.depth + 1;
    size_t childSize = 0;
    if (!ParseAtom(body + used, bodySize - used, *child, &childSize))
      return false;
    // Keeps parsed trees to the rules of inserted ones: no type 0, and no type and id pair twice
    // under one parent.
    if (child->type == 0 || HasChild(node, child->type, child->id))
      return false;
    used += childSize;
    AddChild(node, node.children.size(), std::move(child));
  }
  // The children must fill the body exactly. For a size of 72 with a 20-byte header, children of
  // 24 and 28 bytes add up to the 52 required; a gap or leftover bytes make the atom malformed.
  return used == bodySize;
}

}  // namespace

QTStatus QTNewAtomContainer(QTAtomContainer* container) {
  if (container == nullptr)
    return kQTInvalidAtomContainerErr;
  *container = new (std::nothrow) QTAtomContainerRecord;
  return *container == nullptr ? kQTAtomMemFullErr : kQTAtomNoErr;
}

QTStatus QTDisposeAtomContainer(QTAtomContainer container) {
  // Deleting the record frees the whole tree through the unique_ptrs, and a null container is
  // accepted. The lock count is not consulted.
  delete container;
  return kQTAtomNoErr;
}

QTStatus QTLockContainer(QTAtomContainer container) {
  if (container == nullptr)
    return kQTInvalidAtomContainerErr;
  ++container->lockCount;
  return kQTAtomNoErr;
}

QTStatus QTUnlockContainer(QTAtomContainer container) {
  if (container == nullptr)
    return kQTInvalidAtomContainerErr;
  // The count never goes below zero; an unlock without a lock still returns kQTAtomNoErr.
  if (container->lockCount > 0)
    --container->lockCount;
  return kQTAtomNoErr;
}

// Adds one atom under parent. All checks come before the first change to the tree, so an error
// return leaves the atoms as they were. An id of 0 asks for a free one, and an index of 0 appends.
QTStatus QTInsertChild(QTAtomContainer container, QTAtom parent, QTAtomType type, QTAtomID id,
                       int16_t index, int32_t dataSize, const void* data, QTAtom* newAtom) {
  if (container == nullptr)
    return kQTInvalidAtomContainerErr;
  Node* p = Resolve(container, parent);
  if (p == nullptr || !p->data.empty() || p->depth >= kQTMaxAtomDepth)
    return kQTInvalidAtomErr;
  if (type == 0)
    return kQTInvalidAtomTypeErr;
  if (dataSize < 0 || (dataSize > 0 && data == nullptr))
    return kQTInvalidAtomErr;
  const int32_t ofType = CountOfType(*p, type);
  if (index < 0 || index > ofType + 1 || p->children.size() >= size_t(kQTMaxChildrenPerAtom))
    return kQTAtomIndexInvalidErr;
  if (id == 0)
    id = NextFreeID(*p, type);
  // An id still 0 here means NextFreeID had none left, which is reported with the same error as a
  // duplicate.
  if (id == 0 || HasChild(*p, type, id))
    return kQTDuplicateAtomTypeAndIDErr;
  // TotalSize also brings the layout up to date, which lets Attach take its short path afterwards.
  if (TotalSize(*container) + kQTAtomHeaderSize + uint64_t(dataSize) > kMaxFlattenedSize)
    return kQTAtomMemFullErr;

  auto node = std::make_unique<Node>();
  node->type = type;
  node->id = id;
  node->parent = p;
  node->depth = p->depth + 1;
  if (dataSize > 0) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    node->data.assign(bytes, bytes + dataSize);
  }
  Node* added = node.get();
  // The index counts atoms of this type, while position counts all children. Under A B A,
  // inserting an A at index 2 resolves to position 2, just before the second A; index 0 or 3
  // appends.
  const size_t position = (index == 0 || index == ofType + 1)
                             ? p->children.size()
                             : PositionOf(*p, ChildAt(*p, type, index));
  Attach(*container, *p, position, std::move(node));
  if (newAtom != nullptr) {
    EnsureLayout(*container);
    *newAtom = static_cast<QTAtom>(added->offset);
  }
  return kQTAtomNoErr;
}

// Copies the top-level atoms of children, with their subtrees, to the end of parent's children.
// Everything is checked for all of them before the first is added, so a clash on a later atom does
// not leave half of them inserted.
QTStatus QTInsertChildren(QTAtomContainer container, QTAtom parent, QTAtomContainer children) {
  if (container == nullptr || children == nullptr)
    return kQTInvalidAtomContainerErr;
  Node* p = Resolve(container, parent);
  if (p == nullptr || !p->data.empty())
    return kQTInvalidAtomErr;
  const auto& incoming = children->root.children;
  if (p->children.size() + incoming.size() > size_t(kQTMaxChildrenPerAtom))
    return kQTAtomIndexInvalidErr;
  // The incoming atoms are unique among themselves: they come from one container.
  for (const auto& child : incoming) {
    if (HasChild(*p, child->type, child->id))
      return kQTDuplicateAtomTypeAndIDErr;
    // Depth the deepest copied node would get: under a parent at depth 1, a child of height 2
    // reaches 1 + 1 + 2 = 4.
    if (p->depth + 1 + SubtreeHeight(*child) > kQTMaxAtomDepth)
      return kQTInvalidAtomErr;
  }
  // Slightly stricter than the true result, since the second total includes a container header and
  // root header that are not copied.
  if (TotalSize(*container) + TotalSize(*children) > kMaxFlattenedSize)
    return kQTAtomMemFullErr;
  for (const auto& child : incoming)
    AddChild(*p, p->children.size(), CloneNode(*child, p));
  container->layoutValid = false;
  return kQTAtomNoErr;
}

// Steps through the distinct child types in order of first appearance: for children A B A, passing
// 0 gives A, A gives B, and B gives 0. An unknown current type also gives 0.
QTAtomType QTGetNextChildType(QTAtomContainer container, QTAtom parent, QTAtomType current) {
  const Node* p = Resolve(container, parent);
  if (p == nullptr || p->typeOrder.empty())
    return 0;
  if (current == 0)
    return p->typeOrder.front();
  const TypeGroup* group = GroupOf(*p, current);
  if (group == nullptr || group->orderIndex + 1 >= p->typeOrder.size())
    return 0;
  return p->typeOrder[group->orderIndex + 1];
}

int16_t QTCountChildrenOfType(QTAtomContainer container, QTAtom parent, QTAtomType type) {
  const Node* p = Resolve(container, parent);
  return p == nullptr ? 0 : static_cast<int16_t>(CountOfType(*p, type));
}

QTAtom QTFindChildByIndex(QTAtomContainer container, QTAtom parent, QTAtomType type,
                          int16_t index, QTAtomID* id) {
  const Node* p = Resolve(container, parent);
  const Node* child = p == nullptr ? nullptr : ChildAt(*p, type, index);
  if (child == nullptr)
    return 0;
  if (id != nullptr)
    *id = child->id;
  // Needed when parent is the root, as Resolve then returns without refreshing the layout.
  EnsureLayout(*container);
  return static_cast<QTAtom>(child->offset);
}

// The index reported is the place among atoms of the same type, from 1: with A id 5, B id 1, A id
// 9, looking for A 9 reports 2. Type 0 is no wildcard here and finds nothing.
QTAtom QTFindChildByID(QTAtomContainer container, QTAtom parent, QTAtomType type, QTAtomID id,
                       int16_t* index) {
  const Node* p = Resolve(container, parent);
  const TypeGroup* group = p == nullptr ? nullptr : GroupOf(*p, type);
  if (group == nullptr || group->ids.count(id) == 0)
    return 0;
  for (size_t i = 0; i < group->atoms.size(); ++i) {
    if (group->atoms[i]->id != id)
      continue;
    if (index != nullptr)
      *index = static_cast<int16_t>(i + 1);
    EnsureLayout(*container);
    return static_cast<QTAtom>(group->atoms[i]->offset);
  }
  return 0;
}

QTStatus QTGetAtomTypeAndID(QTAtomContainer container, QTAtom atom, QTAtomType* type,
                            QTAtomID* id) {
  const Node* node = Resolve(container, atom);
  if (node == nullptr)
    return kQTCannotFindAtomErr;
  if (type != nullptr)
    *type = node->type;
  if (id != nullptr)
    *id = node->id;
  return kQTAtomNoErr;
}

// Hands out a pointer into the node's own storage. It holds until that atom's data is set again,
// or the atom or its container is destroyed.
QTStatus QTGetAtomDataPtr(QTAtomContainer container, QTAtom atom, int32_t* dataSize,
                          const uint8_t** data) {
  const Node* node = Resolve(container, atom);
  if (node == nullptr)
    return kQTCannotFindAtomErr;
  if (node == &container->root || !node->children.empty())
    return kQTNotLeafAtomErr;
  if (dataSize != nullptr)
    *dataSize = static_cast<int32_t>(node->data.size());
  if (data != nullptr)
    *data = node->data.data();
  return kQTAtomNoErr;
}

QTStatus QTCopyAtomDataToPtr(QTAtomContainer container, QTAtom atom, bool sizeOrLessOK,
                             int32_t maxSize, void* dst, int32_t* actualSize) {
  int32_t size = 0;
  const uint8_t* bytes = nullptr;
  const QTStatus status = QTGetAtomDataPtr(container, atom, &size, &bytes);
  if (status != kQTAtomNoErr)
    return status;
  // With 6 bytes stored and maxSize 8, the copy succeeds only if sizeOrLessOK is true; with 9
  // stored it fails either way. A null dst is accepted for an empty atom.
  if (size > maxSize || (size < maxSize && !sizeOrLessOK) || (size > 0 && dst == nullptr))
    return kQTInvalidAtomErr;
  if (size > 0)
    std::memcpy(dst, bytes, static_cast<size_t>(size));
  if (actualSize != nullptr)
    *actualSize = size;
  return kQTAtomNoErr;
}

QTStatus QTSetAtomData(QTAtomContainer container, QTAtom atom, int32_t dataSize,
                       const void* data) {
  Node* node = Resolve(container, atom);
  if (node == nullptr)
    return kQTCannotFindAtomErr;
  if (node == &container->root || !node->children.empty())
    return kQTNotLeafAtomErr;
  if (dataSize < 0 || (dataSize > 0 && data == nullptr))
    return kQTInvalidAtomErr;
  // Takes out the old data before adding the new: a total of 100 with 10 bytes replaced by 30 is
  // tested as 120. The total includes the old data, so the subtraction cannot wrap.
  if (TotalSize(*container) - node->data.size() + uint64_t(dataSize) > kMaxFlattenedSize)
    return kQTAtomMemFullErr;
  const auto* bytes = static_cast<const uint8_t*>(data);
  node->data.assign(bytes, bytes + dataSize);
  container->layoutValid = false;
  return kQTAtomNoErr;
}

QTStatus QTRemoveAtom(QTAtomContainer container, QTAtom atom) {
  Node* node = Resolve(container, atom);
  if (node == nullptr || node == &container->root)
    return kQTCannotFindAtomErr;
  RemoveChild(*node->parent, node);
  // byOffset still points at the freed subtree, so the layout must not be used before it is
  // rebuilt.
  container->layoutValid = false;
  return kQTAtomNoErr;
}

// Builds a new container, owned by the caller, and sets target only on success. Copying the root
// copies its children directly; copying another atom makes it the single child of the new root.
QTStatus QTCopyAtom(QTAtomContainer container, QTAtom atom, QTAtomContainer* target) {
  if (target == nullptr)
    return kQTInvalidAtomContainerErr;
  const Node* node = Resolve(container, atom);
  if (node == nullptr)
    return kQTCannotFindAtomErr;
  auto copy = std::make_unique<QTAtomContainerRecord>();
  if (node == &container->root) {
    for (const auto& child : node->children)
      AddChild(copy->root, copy->root.children.size(), CloneNode(*child, &copy->root));
  } else {
    AddChild(copy->root, 0, CloneNode(*node, &copy->root));
  }
  // AddChild, unlike Attach, does not keep the layout, so the copied nodes have no offsets yet.
  copy->layoutValid = false;
  *target = copy.release();
  return kQTAtomNoErr;
}

QTStatus QTFlattenAtomContainer(QTAtomContainer container, std::vector<uint8_t>* bytes) {
  if (container == nullptr || bytes == nullptr)
    return kQTInvalidAtomContainerErr;
  // FlattenNode writes the stored sizes, so they must be current. Each atom then lands in the
  // output at the offset its handle holds.
  EnsureLayout(*container);
  BigEndianWriter out;
  out.PutZeros(kQTContainerHeaderSize);
  FlattenNode(container->root, out);
  *bytes = std::move(out.Bytes());
  return kQTAtomNoErr;
}

QTStatus QTUnflattenAtomContainer(const void* bytes, size_t size, QTAtomContainer* container) {
  if (container == nullptr || (bytes == nullptr && size > 0))
    return kQTInvalidAtomContainerErr;
  if (size < kQTContainerHeaderSize + kQTAtomHeaderSize || size > kMaxFlattenedSize)
    return kQTInvalidAtomContainerErr;
  const auto* p = static_cast<const uint8_t*>(bytes) + kQTContainerHeaderSize;
  const size_t available = size - kQTContainerHeaderSize;
  auto parsed = std::make_unique<QTAtomContainerRecord>();
  size_t consumed = 0;
  const bool ok = ParseAtom(p, available, parsed->root, &consumed);
  // The root atom must span everything after the container header, so trailing bytes are refused.
  // On failure the partly built record is freed and container is left untouched.
  if (!ok || consumed != available || parsed->root.type != kQTRootAtomType)
    return kQTInvalidAtomContainerErr;
  parsed->root.id = 1;
  parsed->root.data.clear();
  parsed->layoutValid = false;
  *container = parsed.release();
  return kQTAtomNoErr;
}
