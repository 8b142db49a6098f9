// Sets the adding subsystem into the seams lower folders declared for it: the installer runner
// that the bottles' redistributable install runs Microsoft's programs with. The app calls
// install() once where it is put together.
#pragma once

namespace ombrel::AddingServices {

void install();

}  // namespace ombrel::AddingServices
