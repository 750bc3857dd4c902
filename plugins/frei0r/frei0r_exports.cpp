// The frei0r entry points of one plug-in file, for the effect named by
// QVX_FREI0R_EFFECT. The effects take no parameters that change a picture,
// so the plug-ins offer none.
// The header declares C functions without saying so to C++.
extern "C" {
#include <frei0r.h>
}

#include "frei0r/effect_plugin.h"

namespace {

constexpr const char* kEffect = QVX_FREI0R_EFFECT;

qvx::frei0r::Instance* AsInstance(f0r_instance_t instance) {
  return static_cast<qvx::frei0r::Instance*>(instance);
}

}  // namespace

extern "C" {

int f0r_init() { return qvx::frei0r::Start(kEffect) ? 1 : 0; }

void f0r_deinit() { qvx::frei0r::Stop(); }

void f0r_get_plugin_info(f0r_plugin_info_t* info) {
  if (!info) return;
  const qvx::frei0r::PluginText& text = qvx::frei0r::Text(kEffect);
  info->name = text.name.c_str();
  info->author = "Quorvantix";
  info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
  info->color_model = F0R_COLOR_MODEL_RGBA8888;
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  info->major_version = QVX_FREI0R_MAJOR;
  info->minor_version = QVX_FREI0R_MINOR;
  info->num_params = 0;
  info->explanation = text.explanation.c_str();
}

void f0r_get_param_info(f0r_param_info_t*, int) {}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
  return qvx::frei0r::Construct(kEffect, width, height);
}

void f0r_destruct(f0r_instance_t instance) {
  qvx::frei0r::Destruct(AsInstance(instance));
}

void f0r_set_param_value(f0r_instance_t, f0r_param_t, int) {}

void f0r_get_param_value(f0r_instance_t, f0r_param_t, int) {}

void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe,
                uint32_t* outframe) {
  qvx::frei0r::Update(AsInstance(instance), time, inframe, outframe);
}

}  // extern "C"
