// list: what the module offers, through its enumerator and each effect's
// clip interface.
#include <iostream>

#include "host/commands.h"
#include "host/host_error.h"

namespace qvx::host {

int RunList(const GlobalOptions& options, bool namesOnly) {
  const EffectModule module(LayoutFor(options));
  const std::vector<std::string> names = module.EffectNames();
  if (names.empty())
    throw HostError(
        "the module lists no effects (is its resource module "
        "complete?)");
  // Names alone need just the enumerator, so this returns before any clip is made and prints one
  // name per line with nothing else.
  if (namesOnly) {
    for (const std::string& name : names) std::cout << name << '\n';
    return 0;
  }
  const GroupInfo group = module.Group();
  // A failed group query does not end the listing: the type count is still printed, with the
  // result code in place of the texts.
  if (VideoEdit::Failed(group.result))
    std::cout << "Group information unavailable (" << ResultText(group.result)
              << "); " << group.typeCount << " effect types\n";
  else
    std::cout << group.textB << " (group " << group.group << ", "
              << group.typeCount << " effect types): " << group.textA << '\n';
  for (const std::string& name : names) {
    // Held for one pass only, so each effect's clip is released before the next is created.
    RefPtr<IClip> clip = module.CreateClip(name);
    const EffectTypeInfo info = DescribeEffect(clip.get());
    std::cout << "\n  " << name << '\n'
              << "      "
              << (info.info.empty() ? "(no information text)" : info.info)
              << '\n';
  }
  return 0;
}

}  // namespace qvx::host
