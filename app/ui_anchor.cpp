// Keeps app_ui a valid library while its folders are still empty.
namespace pos_ui_anchor {
int anchor()
{
    return 0;
}
} // namespace pos_ui_anchor
