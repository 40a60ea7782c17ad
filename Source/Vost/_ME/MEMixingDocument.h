#pragma once
// What a document's mixing model needs of the document that owns it: the broadcaster that
// carries the model's notifications and the routing changes it listens to, and the
// document's write lock, under which the model resizes the buffers the mix reads.
class ZzBroadcaster;

class MEMixingDocument {
 public:
  virtual ZzBroadcaster* GetBroadcaster() = 0;
  virtual int LockWrite() = 0;
  virtual int UnlockWrite() = 0;

 protected:
  ~MEMixingDocument() = default;
};
