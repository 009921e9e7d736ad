#pragma once

namespace talvek {

// What the right-hand contacts pane shows.
enum class ContactsView {
    newFriends,  // the received friend requests
    profile,     // the selected friend's card
};

}  // namespace talvek
