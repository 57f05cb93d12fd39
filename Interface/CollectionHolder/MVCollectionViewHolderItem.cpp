/*
 * Settles an item's reuse identifier from what was set on it.
 */
#include "Interface/CollectionHolder/MVCollectionViewHolderItem.h"

std::string MVCollectionViewHolderItem::identifier() const {
    // An identifier set to the empty string still counts as set and is returned.
    if (identifier_)
        return *identifier_;
    return cellClass_ ? cellClass_->name : std::string();
}
