# Links in running text: the accent, underlined.
name
	DIALOG_DESCRIPTION_TEXT_BOX_BUTTON
image_filename
	
image_path
	$HERE
font_name
	FreeSans
fg_colour
	#FF2463D8
underline_colour
	#FF2463D8
mouse_over_text_colour
	#FF1A4FB5
mouse_over_underline_colour
	#FF1A4FB5
font_x_sz
	13
font_y_sz
	13
