#pragma once
#include <string>
#include <vector>

#include "storage/StoreTransaction.h"

namespace pd {

// The start of an operation that writes a store: a StoreTransaction under the name the
// operations have always used (same constructor, same messages: 20001 lock refused, 20002
// a folder changed on disk under Stale::Refuse). See storage/StoreTransaction.h.
class StoreWriteScope : public StoreTransaction {
public:
    using StoreTransaction::StoreTransaction;
};

}  // namespace pd
