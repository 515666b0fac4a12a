name
	DIALOG_DESCRIPTION_TEXT_BOX_WORD_BOLD
image_filename
	
image_path
	$HERE
font_name
	FreeSansBold
left_justify_text
	1
font_x_sz
	13
font_y_sz
	13
highlight_colour
	#FFC9DCF8
