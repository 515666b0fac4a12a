// Stand-in until the add-on data generation is built.
#include "autopatch/shared/code/add_ons_manager.h"

#include "tarn_libs/modules/code/frameworks/base_application_framework.h"

void ADD_ONS_MANAGER::generate_data(bool generate_3d)
{
    BASE_APPLICATION_FRAMEWORK::output_trace("add-on data generation (3D %d): not built", generate_3d ? 1 : 0);
}
