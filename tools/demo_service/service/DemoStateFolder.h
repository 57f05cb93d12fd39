#pragma once

#include <filesystem>
#include <string>

namespace demo {

class DemoMoneyStore;
class DemoStateStore;

// What a start makes of a state folder before it opens a file of it. The money ("money.db") and the per-record store
// ("state.db") each carry the identity of the folder they were made in, so a database put back from another folder,
// an empty one, or one of the other kind is never taken for this folder's: balances would reset to their opening
// values, or accounts would meet another folder's records.
struct DemoStateFolderPlan {
    // The identity the folder's databases carry, or a new one for a new folder and for a folder of the layout
    // before identities, taken over once.
    std::string identity;
    bool stampMoney = false;
    bool stampState = false;
};

// Throws std::runtime_error naming the file and saying how to go on without losing anything, and leaves every file
// as it is, when money.db and state.db do not belong together (one missing, empty, of the other kind, of another
// folder, or unreadable), or when a folder of an earlier layout lacks its accounts (state.json).
DemoStateFolderPlan checkDemoStateFolder(const std::filesystem::path& folder);

// Gives the opened databases the plan's identity: money.db first, with a mark that state.db is still to have it, then
// state.db, then the mark goes; a start that finds the mark finishes what a kill interrupted.
void stampDemoStateFolder(const DemoStateFolderPlan& plan, DemoMoneyStore& money, DemoStateStore& state);

} // namespace demo
