name
	DIALOG_PROFILE_ENTRY
image_filename
	
image_path
	$HERE
font_x_sz
	12
font_y_sz
	12
left_justify_text
	1
border_left_gap
	2
