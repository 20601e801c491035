#pragma once
// git-setup: the attributes and settings that let git show these files' changes as dump prints them and
// merge them with merge.
namespace quillon::cli {
struct Invocation;
int gitSetup(const Invocation& call);
}  // namespace quillon::cli
