# Links in running text: the accent, underlined; a darker underline under
# the pointer. A link with the keyboard focus is active: white on the
# accent, as a menu row under the pointer. The text keeps one colour under
# the pointer, so that the focused word, which also counts as pointed at,
# is white like the rest of its link.
name
	DIALOG_MESSAGE_TEXT_BOX_BUTTON
image_filename
	
image_path
	$HERE
font_name
	FreeSans
fg_colour
	#FF2463D8
underline_colour
	#FF2463D8
mouse_over_underline_colour
	#FF1A4FB5
active_colour
	#FF2F6FE4
active_text_colour
	#FFFFFFFF
font_x_sz
	13
font_y_sz
	13
