#include "state/contacts_providers.h"

namespace talvek {

// The friend list does not exist yet; once it does, this watches
// friendsProvider and keeps the ids of friends whose talvekId passes
// isOfficialTalvekId (empty while the list has no value).
const ValueProvider<QSet<QString>> officialUserIdsProvider("officialUserIdsProvider",
                                                           [](Ref&) { return QSet<QString>(); });

}  // namespace talvek
