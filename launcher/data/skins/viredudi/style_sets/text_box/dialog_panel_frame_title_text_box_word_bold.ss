name
	DIALOG_PANEL_FRAME_TITLE_TEXT_BOX_WORD_BOLD
image_filename
	
image_path
	$HERE
font_name
	FreeSansBold
left_justify_text
	1
font_x_sz
	14
font_y_sz
	14
