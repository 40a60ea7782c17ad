#pragma once
// Atom containers: a tree of typed, numbered atoms, each either a leaf holding bytes or a
// container of child atoms. Effect descriptions, export settings and device lists travel
// in them, and the archive stores them.
//
// An atom is named by its offset in the container's flattened form (the big-endian layout
// below), as the movie file format names them; kParentAtomIsContainer (0) names the
// container itself. Inserting or removing atoms, or changing the size of an atom's data,
// moves the atoms that lie after it in that layout, so an atom value is only good until
// such a change, except that appending a child at the very end of the layout (what
// building a container depth first does) moves nothing.
//
// Flattened layout (every number big-endian):
//   container header, 12 bytes: 10 reserved zero bytes, a 16-bit lock count (written 0)
//   atom header, 20 bytes: size (header included), type, id, 16 reserved bits,
//                          16-bit child count, 32 reserved bits
//   the root atom 'sean' (id 1) holds the top-level atoms; an atom with children holds
//   only them, an atom without children holds its data.

#include <cstddef>
#include <cstdint>
#include <vector>

using QTAtomType = uint32_t;
using QTAtomID = int32_t;
using QTAtom = int32_t;
using QTStatus = int32_t;

struct QTAtomContainerRecord;
using QTAtomContainer = QTAtomContainerRecord*;

inline constexpr QTAtom kParentAtomIsContainer = 0;

inline constexpr QTStatus kQTAtomNoErr = 0;
inline constexpr QTStatus kQTAtomMemFullErr = -108;
inline constexpr QTStatus kQTCannotFindAtomErr = -2101;
// Asking a container atom for its data.
inline constexpr QTStatus kQTNotLeafAtomErr = -2102;
inline constexpr QTStatus kQTAtomIndexInvalidErr = -2104;
inline constexpr QTStatus kQTDuplicateAtomTypeAndIDErr = -2105;
inline constexpr QTStatus kQTInvalidAtomErr = -2106;
inline constexpr QTStatus kQTInvalidAtomContainerErr = -2107;
inline constexpr QTStatus kQTInvalidAtomTypeErr = -2108;

// The child count and the atom index are 16-bit in the layout.
inline constexpr int32_t kQTMaxChildrenPerAtom = 32767;
// Nesting deeper than this is refused: flattened input must not be able to exhaust the stack.
inline constexpr int32_t kQTMaxAtomDepth = 512;
inline constexpr QTAtomType kQTRootAtomType = 0x7365616E;  // 'sean'
inline constexpr size_t kQTContainerHeaderSize = 12;
inline constexpr size_t kQTAtomHeaderSize = 20;

QTStatus QTNewAtomContainer(QTAtomContainer* container);
// Null is accepted and ignored.
QTStatus QTDisposeAtomContainer(QTAtomContainer container);

// Lock and unlock nest; the data pointers given by QTGetAtomDataPtr stay valid until the
// container changes, locked or not.
QTStatus QTLockContainer(QTAtomContainer container);
QTStatus QTUnlockContainer(QTAtomContainer container);

// Inserts a child of `type` under `parent`. An id of 0 picks the lowest id above every id of
// that type under the parent; an index of 0 (or count + 1) appends after the parent's last
// child, 1 to count places the new atom before the child of that type at that index.
// A parent that holds data cannot take children. `newAtom` may be null.
QTStatus QTInsertChild(QTAtomContainer container, QTAtom parent, QTAtomType type, QTAtomID id,
                       int16_t index, int32_t dataSize, const void* data, QTAtom* newAtom);
// Inserts copies of every top-level atom of `children` (ids kept) after the parent's last
// child. Nothing is inserted when any of them would clash.
QTStatus QTInsertChildren(QTAtomContainer container, QTAtom parent, QTAtomContainer children);

// The child types of `parent` in the order of their first child; 0 starts the walk and
// 0 ends it.
QTAtomType QTGetNextChildType(QTAtomContainer container, QTAtom parent, QTAtomType current);
// The number of children of `type` (every child for type 0).
int16_t QTCountChildrenOfType(QTAtomContainer container, QTAtom parent, QTAtomType type);
// The child of `type` at `index` (from 1), or 0; its id goes to `id` when not null.
QTAtom QTFindChildByIndex(QTAtomContainer container, QTAtom parent, QTAtomType type,
                          int16_t index, QTAtomID* id);
// The child of `type` with `id`, or 0; its index goes to `index` when not null.
QTAtom QTFindChildByID(QTAtomContainer container, QTAtom parent, QTAtomType type, QTAtomID id,
                       int16_t* index);

QTStatus QTGetAtomTypeAndID(QTAtomContainer container, QTAtom atom, QTAtomType* type,
                            QTAtomID* id);
// A leaf's data in place. A container atom answers kQTNotLeafAtomErr.
QTStatus QTGetAtomDataPtr(QTAtomContainer container, QTAtom atom, int32_t* dataSize,
                          const uint8_t** data);
// Copies a leaf's data. Data larger than maxSize fails; smaller data fails unless
// sizeOrLessOK. `actualSize` may be null.
QTStatus QTCopyAtomDataToPtr(QTAtomContainer container, QTAtom atom, bool sizeOrLessOK,
                             int32_t maxSize, void* dst, int32_t* actualSize);
// Replaces a leaf's data.
QTStatus QTSetAtomData(QTAtomContainer container, QTAtom atom, int32_t dataSize,
                       const void* data);
// Removes an atom with everything below it.
QTStatus QTRemoveAtom(QTAtomContainer container, QTAtom atom);
// A new container in *target: a copy of the whole container for kParentAtomIsContainer,
// otherwise a container whose one top-level atom is a copy of `atom`.
QTStatus QTCopyAtom(QTAtomContainer container, QTAtom atom, QTAtomContainer* target);

// The flattened layout described above.
QTStatus QTFlattenAtomContainer(QTAtomContainer container, std::vector<uint8_t>* bytes);
// A new container from flattened bytes; anything malformed answers
// kQTInvalidAtomContainerErr and leaves *container untouched.
QTStatus QTUnflattenAtomContainer(const void* bytes, size_t size, QTAtomContainer* container);
