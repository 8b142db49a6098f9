// Sets the compatibility subsystem into the seams lower folders declared for it: the catalog's
// profiles, the mod-loader rules' database look-up and launching's DirectX 11 arguments. The
// app calls install() once where it is put together.
#pragma once

namespace ombrel::CompatServices {

void install();

}  // namespace ombrel::CompatServices
